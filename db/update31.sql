CREATE TABLE faq_gruppe (zaehler int(11) NOT NULL AUTO_INCREMENT, bezeichnung varchar(255) DEFAULT NULL, hiernr int(11) NOT NULL DEFAULT 0, hierident int(11) NOT NULL DEFAULT 0, bild varchar(250) DEFAULT NULL, PRIMARY KEY (zaehler)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
CREATE TABLE faq_thema (zaehler int(11) NOT NULL AUTO_INCREMENT, gruppe int(11) NOT NULL DEFAULT 0, beschreibung varchar(80) DEFAULT NULL, hilfe text DEFAULT NULL, bild varchar(250) DEFAULT NULL, PRIMARY KEY (zaehler), KEY gruppe (gruppe)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
ALTER TABLE artikel ADD preisnetto tinyint(1) NOT NULL DEFAULT 0, ADD rabattfaehig tinyint(1) NOT NULL DEFAULT 1
UPDATE version SET version=3.1
