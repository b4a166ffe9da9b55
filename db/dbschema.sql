# Shop database, schema version X5 (15.0).
# A statement runs up to the next line that begins with "#".
#
# Articles; "zaehler" is the article key of the merchandise-management program.
CREATE TABLE artikel (
  zaehler int(11) NOT NULL,
  artikelnummer varchar(60) NOT NULL DEFAULT '',
  hiernr int(11) NOT NULL DEFAULT 0,
  hierident int(11) NOT NULL DEFAULT 0,
  warengruppe int(11) NOT NULL DEFAULT 0,
  bezeichnung varchar(255) DEFAULT NULL,
  bezeichnung2 varchar(255) DEFAULT NULL,
  bezeichnung3 varchar(255) DEFAULT NULL,
  bezeichnung4 varchar(255) DEFAULT NULL,
  bezeichnung5 varchar(255) DEFAULT NULL,
  einheit varchar(20) DEFAULT NULL,
  langtext mediumtext DEFAULT NULL,
  vk1 double DEFAULT NULL,
  umsatzsteuer double DEFAULT NULL,
  inventur double DEFAULT NULL,
  bild_klein varchar(255) DEFAULT NULL,
  bild_gross varchar(255) DEFAULT NULL,
  vk2 double DEFAULT NULL,
  vk3 double DEFAULT NULL,
  vk4 double DEFAULT NULL,
  vk5 double DEFAULT NULL,
  kfmart int(11) DEFAULT NULL,
  startseite varchar(5) NOT NULL DEFAULT 'false',
  mindesbestand double DEFAULT NULL,
  gewicht double DEFAULT NULL,
  preisnetto tinyint(1) NOT NULL DEFAULT 0,
  rabattfaehig tinyint(1) NOT NULL DEFAULT 1,
  empfehlung text DEFAULT NULL,
  bild3_gross varchar(255) DEFAULT NULL,
  bild4_gross varchar(255) DEFAULT NULL,
  grundanzeige varchar(80) DEFAULT NULL,
  lieferbar tinyint(1) NOT NULL DEFAULT 1,
  ean varchar(20) DEFAULT NULL,
  angelegt date DEFAULT NULL,
  zfeld1 varchar(255) DEFAULT NULL,
  zfeld2 varchar(255) DEFAULT NULL,
  zfeld3 varchar(255) DEFAULT NULL,
  zfeld4 varchar(255) DEFAULT NULL,
  zfeld5 varchar(255) DEFAULT NULL,
  PRIMARY KEY (zaehler),
  KEY artikelnummer (artikelnummer),
  KEY warengruppe (warengruppe),
  KEY hiernr (hiernr),
  FULLTEXT KEY volltext (bezeichnung, langtext)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
# Product groups as a tree: "hiernr" is the position in a depth-first walk, "hierident" the depth.
CREATE TABLE wgruppen (
  zaehler int(11) NOT NULL,
  bezeichnung varchar(255) DEFAULT NULL,
  bezeichnung2 varchar(255) DEFAULT NULL,
  bezeichnung3 varchar(255) DEFAULT NULL,
  bezeichnung4 varchar(255) DEFAULT NULL,
  bezeichnung5 varchar(255) DEFAULT NULL,
  bezeichnung_intern varchar(255) DEFAULT NULL,
  hiernr int(11) NOT NULL DEFAULT 0,
  hierident int(11) NOT NULL DEFAULT 0,
  anhang int(11) NOT NULL DEFAULT 0,
  kfmwg int(11) DEFAULT NULL,
  bild varchar(255) DEFAULT NULL,
  bild_gross varchar(255) DEFAULT NULL,
  beschreibung text DEFAULT NULL,
  beschreibung2 text DEFAULT NULL,
  beschreibung3 text DEFAULT NULL,
  beschreibung4 text DEFAULT NULL,
  beschreibung5 text DEFAULT NULL,
  layout int(11) NOT NULL DEFAULT 0,
  link1 varchar(255) DEFAULT NULL,
  link2 varchar(255) DEFAULT NULL,
  wgnummer int(11) DEFAULT NULL,
  anzahl int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (zaehler),
  KEY anhang (anhang),
  KEY bezeichnung_intern (bezeichnung_intern),
  KEY hiernr (hiernr)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
# Further product groups of articles ("stufe" 99: from the article's own group list).
CREATE TABLE waverbindung (
  zaehler int(11) NOT NULL AUTO_INCREMENT,
  artikel int(11) NOT NULL DEFAULT 0,
  warengruppe int(11) NOT NULL DEFAULT 0,
  stufe int(11) DEFAULT NULL,
  PRIMARY KEY (zaehler),
  KEY artikel (artikel),
  KEY warengruppe (warengruppe)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
# Special prices of customers and customer groups; negative customers are quantity prices.
CREATE TABLE sonderpreise (
  id int(11) NOT NULL AUTO_INCREMENT,
  kunde int(11) NOT NULL DEFAULT 0,
  kfmart int(11) NOT NULL DEFAULT 0,
  artikel int(11) NOT NULL DEFAULT 0,
  wgruppe int(11) NOT NULL DEFAULT 0,
  menge double NOT NULL DEFAULT 0,
  preis double DEFAULT NULL,
  rabatt double DEFAULT NULL,
  kfmadr int(11) DEFAULT NULL,
  kfmwg int(11) DEFAULT NULL,
  PRIMARY KEY (id),
  KEY kunde (kunde, artikel),
  KEY artikel (artikel),
  KEY wgruppe (wgruppe)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE varianten (
  id int(11) NOT NULL,
  artikel int(11) NOT NULL DEFAULT 0,
  ean varchar(20) DEFAULT NULL,
  eigen1 varchar(100) DEFAULT NULL,
  eigen2 varchar(100) DEFAULT NULL,
  eigen3 varchar(100) DEFAULT NULL,
  eigen4 varchar(100) DEFAULT NULL,
  eigen5 varchar(100) DEFAULT NULL,
  bestand double DEFAULT NULL,
  vk double DEFAULT NULL,
  aufpreis tinyint(1) NOT NULL DEFAULT 0,
  bild_klein varchar(255) DEFAULT NULL,
  bild_gross varchar(255) DEFAULT NULL,
  bild3_gross varchar(255) DEFAULT NULL,
  bild4_gross varchar(255) DEFAULT NULL,
  bild5_gross varchar(255) DEFAULT NULL,
  bild6_gross varchar(255) DEFAULT NULL,
  bild7_gross varchar(255) DEFAULT NULL,
  bild8_gross varchar(255) DEFAULT NULL,
  bild9_gross varchar(255) DEFAULT NULL,
  bild10_gross varchar(255) DEFAULT NULL,
  eigen1_5 varchar(100) DEFAULT NULL,
  eigen2_5 varchar(100) DEFAULT NULL,
  eigen3_5 varchar(100) DEFAULT NULL,
  eigen4_5 varchar(100) DEFAULT NULL,
  eigen5_5 varchar(100) DEFAULT NULL,
  PRIMARY KEY (id),
  KEY artikel (artikel)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
# Customers; addresses registered in the shop get negative keys until the merchandise-management
# program has taken them over. "art" 9999 marks an address changed in the shop.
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
  zahlart int(11) DEFAULT NULL,
  rabatt double DEFAULT NULL,
  kfmadr int(11) DEFAULT NULL,
  ustid varchar(20) DEFAULT NULL,
  PRIMARY KEY (adresse),
  KEY nummer (nummer),
  KEY email (email),
  KEY art (art)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
# Orders; "person" is the customer's "adresse". An order is pending until it was mailed.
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
  versandt_am datetime DEFAULT NULL,
  versandt_an varchar(255) DEFAULT NULL,
  PRIMARY KEY (id),
  KEY person (person),
  KEY datum (datum),
  KEY versandt_am (versandt_am)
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
  variante int(11) DEFAULT NULL,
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
CREATE TABLE favoriten (
  id int(11) NOT NULL AUTO_INCREMENT,
  adresse int(11) NOT NULL DEFAULT 0,
  artikel int(11) NOT NULL DEFAULT 0,
  datum datetime DEFAULT NULL,
  PRIMARY KEY (id),
  KEY adresse (adresse)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE produktbewertung (
  id int(11) NOT NULL AUTO_INCREMENT,
  artikel int(11) NOT NULL DEFAULT 0,
  user int(11) NOT NULL DEFAULT 0,
  bewertung tinyint(4) NOT NULL DEFAULT 0,
  kommentar text DEFAULT NULL,
  datum datetime DEFAULT NULL,
  freigegeben tinyint(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY artikel (artikel),
  KEY user (user)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
# Visits of article pages by logged-in customers.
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
# Payment types; "kfmart" is the payment condition of the merchandise-management program.
CREATE TABLE zahlart (
  id int(11) NOT NULL AUTO_INCREMENT,
  beschreibung varchar(80) DEFAULT NULL,
  beschreibung2 varchar(80) DEFAULT NULL,
  beschreibung3 varchar(80) DEFAULT NULL,
  beschreibung4 varchar(80) DEFAULT NULL,
  beschreibung5 varchar(80) DEFAULT NULL,
  beschreibung_2 varchar(255) DEFAULT NULL,
  beschreibung_2_2 varchar(255) DEFAULT NULL,
  beschreibung_2_3 varchar(255) DEFAULT NULL,
  beschreibung_2_4 varchar(255) DEFAULT NULL,
  beschreibung_2_5 varchar(255) DEFAULT NULL,
  bemerkung text DEFAULT NULL,
  bemerkung2 text DEFAULT NULL,
  bemerkung3 text DEFAULT NULL,
  bemerkung4 text DEFAULT NULL,
  bemerkung5 text DEFAULT NULL,
  aktiv tinyint(1) NOT NULL DEFAULT 1,
  ausland tinyint(1) NOT NULL DEFAULT 0,
  schriftlich tinyint(1) NOT NULL DEFAULT 0,
  versandgebuehren double DEFAULT NULL,
  versandgebuehren_ausland double DEFAULT NULL,
  kfmart int(11) DEFAULT NULL,
  kreditkarte tinyint(1) NOT NULL DEFAULT 0,
  bankdaten tinyint(1) NOT NULL DEFAULT 0,
  skonto double DEFAULT NULL,
  PRIMARY KEY (id),
  KEY kfmart (kfmart)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
# Customer groups and the customers in them.
CREATE TABLE adrart (
  art int(11) NOT NULL,
  bezeichnung varchar(80) DEFAULT NULL,
  rabatt double DEFAULT NULL,
  preisgruppe int(11) DEFAULT NULL,
  PRIMARY KEY (art)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE adrartver (
  zaehler int(11) NOT NULL,
  adresse int(11) NOT NULL DEFAULT 0,
  art int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (zaehler),
  KEY adresse (adresse),
  KEY art (art)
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
  isolaendercode varchar(20) DEFAULT NULL,
  PRIMARY KEY (id),
  KEY laendername (laendername)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
# Shipping methods and the shipping costs by weight.
CREATE TABLE versand (
  id int(11) NOT NULL AUTO_INCREMENT,
  versandart varchar(80) DEFAULT NULL,
  versandart2 varchar(80) DEFAULT NULL,
  versandart3 varchar(80) DEFAULT NULL,
  versandart4 varchar(80) DEFAULT NULL,
  versandart5 varchar(80) DEFAULT NULL,
  versandkosten double DEFAULT NULL,
  versandkosten_ausland double DEFAULT NULL,
  beschreibung text DEFAULT NULL,
  beschreibung2 text DEFAULT NULL,
  beschreibung3 text DEFAULT NULL,
  beschreibung4 text DEFAULT NULL,
  beschreibung5 text DEFAULT NULL,
  PRIMARY KEY (id),
  KEY versandart (versandart)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE nachgewicht (
  id int(11) NOT NULL AUTO_INCREMENT,
  volumen double DEFAULT NULL,
  gewicht double NOT NULL DEFAULT 0,
  versender varchar(80) DEFAULT NULL,
  preis double DEFAULT NULL,
  preis_ausland double DEFAULT NULL,
  land varchar(20) DEFAULT NULL,
  PRIMARY KEY (id),
  KEY gewicht (gewicht)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE news (
  id int(11) NOT NULL AUTO_INCREMENT,
  header varchar(80) DEFAULT NULL,
  header2 varchar(80) DEFAULT NULL,
  header3 varchar(80) DEFAULT NULL,
  header4 varchar(80) DEFAULT NULL,
  header5 varchar(80) DEFAULT NULL,
  inhalt text DEFAULT NULL,
  inhalt2 text DEFAULT NULL,
  inhalt3 text DEFAULT NULL,
  inhalt4 text DEFAULT NULL,
  inhalt5 text DEFAULT NULL,
  bild varchar(255) DEFAULT NULL,
  datum datetime NOT NULL DEFAULT current_timestamp(),
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
# Questions and answers, grouped by topic.
CREATE TABLE faq_gruppe (
  zaehler int(11) NOT NULL AUTO_INCREMENT,
  bezeichnung varchar(255) DEFAULT NULL,
  bezeichnung2 varchar(255) DEFAULT NULL,
  bezeichnung3 varchar(255) DEFAULT NULL,
  bezeichnung4 varchar(255) DEFAULT NULL,
  bezeichnung5 varchar(255) DEFAULT NULL,
  hiernr int(11) NOT NULL DEFAULT 0,
  hierident int(11) NOT NULL DEFAULT 0,
  bild varchar(250) DEFAULT NULL,
  PRIMARY KEY (zaehler)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE faq_thema (
  zaehler int(11) NOT NULL AUTO_INCREMENT,
  gruppe int(11) NOT NULL DEFAULT 0,
  beschreibung varchar(80) DEFAULT NULL,
  beschreibung2 varchar(80) DEFAULT NULL,
  beschreibung3 varchar(80) DEFAULT NULL,
  beschreibung4 varchar(80) DEFAULT NULL,
  beschreibung5 varchar(80) DEFAULT NULL,
  hilfe text DEFAULT NULL,
  hilfe2 text DEFAULT NULL,
  hilfe3 text DEFAULT NULL,
  hilfe4 text DEFAULT NULL,
  hilfe5 text DEFAULT NULL,
  bild varchar(250) DEFAULT NULL,
  PRIMARY KEY (zaehler),
  KEY gruppe (gruppe)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
# Newsletter recipients and the addresses that asked not to get it.
CREATE TABLE newsletter (
  email varchar(100) NOT NULL,
  kdnummer varchar(40) DEFAULT NULL,
  html int(11) NOT NULL DEFAULT 1,
  iupdate datetime DEFAULT NULL,
  PRIMARY KEY (email)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE newsletter_not (
  email varchar(100) NOT NULL,
  kdnummer varchar(40) DEFAULT NULL,
  html int(11) NOT NULL DEFAULT 1,
  iupdate datetime DEFAULT NULL,
  PRIMARY KEY (email)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE gutscheine (
  id int(11) NOT NULL AUTO_INCREMENT,
  code varchar(40) NOT NULL,
  wert decimal(10,2) DEFAULT NULL,
  prozent double DEFAULT NULL,
  gueltig_bis date DEFAULT NULL,
  eingeloest tinyint(1) NOT NULL DEFAULT 0,
  adresse int(11) DEFAULT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY code (code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
# Content pages of the shop (imprint, terms, privacy) per language.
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
CREATE TABLE sitzungen (
  id varchar(64) NOT NULL,
  adresse int(11) DEFAULT NULL,
  daten mediumtext DEFAULT NULL,
  zuletzt datetime DEFAULT NULL,
  PRIMARY KEY (id),
  KEY zuletzt (zuletzt)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE suchanfragen (
  id int(11) NOT NULL AUTO_INCREMENT,
  begriff varchar(255) DEFAULT NULL,
  treffer int(11) NOT NULL DEFAULT 0,
  datum datetime DEFAULT NULL,
  PRIMARY KEY (id),
  KEY begriff (begriff)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
CREATE TABLE hersteller (
  id int(11) NOT NULL AUTO_INCREMENT,
  name varchar(100) NOT NULL,
  homepage varchar(255) DEFAULT NULL,
  bild varchar(255) DEFAULT NULL,
  PRIMARY KEY (id),
  KEY name (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
# The schema version; the data manager compares the first row with the versions it knows.
CREATE TABLE version (
  version double NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
#
INSERT INTO version (version) VALUES (15.0)
#
INSERT INTO einstellungen (name, wert) VALUES ('shopname', 'Onlineshop'), ('waehrung', 'EUR'), ('sprachen', '1')
#
INSERT INTO seiten (name, titel, inhalt) VALUES ('impressum', 'Impressum', ''), ('agb', 'Allgemeine Geschäftsbedingungen', ''), ('datenschutz', 'Datenschutzerklärung', '')
#
