# A shop database of the first schema version, before any upgrade script ran (no "version"
# table). Schema format: a statement runs up to the next line that begins with "#".
CREATE TABLE artikel (
  zaehler int(11) NOT NULL,
  artikelnummer varchar(60) NOT NULL DEFAULT '',
  warengruppe int(11) NOT NULL DEFAULT 0,
  bezeichnung varchar(255) DEFAULT NULL,
  einheit varchar(20) DEFAULT NULL,
  langtext text DEFAULT NULL,
  vk1 double DEFAULT NULL,
  umsatzsteuer double DEFAULT NULL,
  inventur double DEFAULT NULL,
  bild_klein varchar(255) DEFAULT NULL,
  bild_gross varchar(255) DEFAULT NULL,
  PRIMARY KEY (zaehler),
  KEY artikelnummer (artikelnummer),
  KEY warengruppe (warengruppe)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE wgruppen (
  zaehler int(11) NOT NULL,
  bezeichnung varchar(255) DEFAULT NULL,
  bezeichnung_intern varchar(255) DEFAULT NULL,
  anhang int(11) NOT NULL DEFAULT 0,
  kfmwg int(11) DEFAULT NULL,
  bild varchar(255) DEFAULT NULL,
  beschreibung text DEFAULT NULL,
  PRIMARY KEY (zaehler),
  KEY anhang (anhang),
  KEY bezeichnung_intern (bezeichnung_intern)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE adressen (
  adresse int(11) NOT NULL,
  nummer varchar(40) DEFAULT NULL,
  art int(11) NOT NULL DEFAULT 0,
  anrede varchar(40) DEFAULT NULL,
  firma varchar(100) DEFAULT NULL,
  name varchar(60) DEFAULT NULL,
  vorname varchar(60) DEFAULT NULL,
  strasse varchar(80) DEFAULT NULL,
  plz varchar(10) DEFAULT NULL,
  ort varchar(60) DEFAULT NULL,
  land varchar(40) DEFAULT NULL,
  telefon varchar(40) DEFAULT NULL,
  fax varchar(40) DEFAULT NULL,
  email varchar(100) DEFAULT NULL,
  homepage varchar(100) DEFAULT NULL,
  passwort varchar(255) DEFAULT NULL,
  lieferadresse text DEFAULT NULL,
  newsletter tinyint(1) NOT NULL DEFAULT 0,
  erstellt datetime DEFAULT NULL,
  PRIMARY KEY (adresse),
  KEY nummer (nummer),
  KEY email (email),
  KEY art (art)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE bestellungen (
  id int(11) NOT NULL AUTO_INCREMENT,
  person int(11) NOT NULL DEFAULT 0,
  datum datetime NOT NULL DEFAULT current_timestamp(),
  status tinyint(4) NOT NULL DEFAULT 0,
  zahlart int(11) DEFAULT NULL,
  versandart varchar(80) DEFAULT NULL,
  summe decimal(12,2) NOT NULL DEFAULT 0.00,
  versandkosten decimal(10,2) NOT NULL DEFAULT 0.00,
  lieferadresse text DEFAULT NULL,
  bemerkung text DEFAULT NULL,
  PRIMARY KEY (id),
  KEY person (person),
  KEY datum (datum)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE bestellpositionen (
  id int(11) NOT NULL AUTO_INCREMENT,
  bestellung int(11) NOT NULL,
  artikel int(11) NOT NULL DEFAULT 0,
  artikelnummer varchar(60) DEFAULT NULL,
  bezeichnung varchar(255) DEFAULT NULL,
  menge double NOT NULL DEFAULT 1,
  preis decimal(12,2) NOT NULL DEFAULT 0.00,
  PRIMARY KEY (id),
  KEY bestellung (bestellung)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE warenkorb (
  id int(11) NOT NULL AUTO_INCREMENT,
  sitzung varchar(64) NOT NULL,
  adresse int(11) DEFAULT NULL,
  artikel int(11) NOT NULL,
  menge double NOT NULL DEFAULT 1,
  datum datetime DEFAULT NULL,
  PRIMARY KEY (id),
  KEY sitzung (sitzung)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE counter (
  id int(11) NOT NULL AUTO_INCREMENT,
  adressid int(11) NOT NULL DEFAULT 0,
  artikel int(11) DEFAULT NULL,
  seite varchar(255) DEFAULT NULL,
  ip varchar(45) DEFAULT NULL,
  datum datetime DEFAULT NULL,
  PRIMARY KEY (id),
  KEY adressid (adressid),
  KEY artikel (artikel)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE zahlart (
  id int(11) NOT NULL AUTO_INCREMENT,
  beschreibung varchar(80) DEFAULT NULL,
  beschreibung_2 varchar(255) DEFAULT NULL,
  bemerkung text DEFAULT NULL,
  aktiv tinyint(1) NOT NULL DEFAULT 1,
  ausland tinyint(1) NOT NULL DEFAULT 0,
  schriftlich tinyint(1) NOT NULL DEFAULT 0,
  versandgebuehren double DEFAULT NULL,
  versandgebuehren_ausland double DEFAULT NULL,
  kfmart int(11) DEFAULT NULL,
  PRIMARY KEY (id),
  KEY kfmart (kfmart)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE laender (
  id int(11) NOT NULL AUTO_INCREMENT,
  laendername varchar(80) DEFAULT NULL,
  waerungsname varchar(60) DEFAULT NULL,
  kurs double DEFAULT NULL,
  fahne varchar(255) DEFAULT NULL,
  eu varchar(20) DEFAULT NULL,
  sprache varchar(50) DEFAULT NULL,
  egident varchar(10) DEFAULT NULL,
  PRIMARY KEY (id),
  KEY laendername (laendername)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE versand (
  id int(11) NOT NULL AUTO_INCREMENT,
  versandart varchar(80) DEFAULT NULL,
  versandkosten double DEFAULT NULL,
  versandkosten_ausland double DEFAULT NULL,
  beschreibung text DEFAULT NULL,
  PRIMARY KEY (id),
  KEY versandart (versandart)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE news (
  id int(11) NOT NULL AUTO_INCREMENT,
  header varchar(80) DEFAULT NULL,
  inhalt text DEFAULT NULL,
  bild varchar(255) DEFAULT NULL,
  datum datetime NOT NULL DEFAULT current_timestamp(),
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE seiten (
  id int(11) NOT NULL AUTO_INCREMENT,
  name varchar(60) NOT NULL,
  titel varchar(255) DEFAULT NULL,
  inhalt mediumtext DEFAULT NULL,
  sprache tinyint(4) NOT NULL DEFAULT 1,
  aktiv tinyint(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (id),
  UNIQUE KEY name (name, sprache)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE einstellungen (
  name varchar(60) NOT NULL,
  wert text DEFAULT NULL,
  PRIMARY KEY (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE admin_benutzer (
  id int(11) NOT NULL AUTO_INCREMENT,
  benutzer varchar(60) NOT NULL,
  passwort varchar(255) NOT NULL,
  rechte varchar(255) DEFAULT NULL,
  letzter_login datetime DEFAULT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY benutzer (benutzer)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
INSERT INTO einstellungen (name, wert) VALUES ('shopname', 'Onlineshop'), ('waehrung', 'EUR'), ('sprachen', '1')
#
