-- Tables of the demo merchandise-management database ("Warenwirtschaft") on MySQL, laid out
-- the way the merchandise-management program creates its tables there: the key first, then
-- the fields, "QVT_dummy", the memo fields (among them "QVT_CHANGE_LOG"), the primary key;
-- every index by its own CREATE INDEX, "DEFAULT" for the key.

SET NAMES utf8mb4;

DROP TABLE IF EXISTS `Mandant`, `Lagerort`, `Adressen`, `AdrArt`, `AdrArtVer`, `Warengruppe`,
  `Artikel`, `MWST`, `Artikel_Eig`, `Artikel_Var`, `Lagerb`, `VK_Staffel`, `Artikel_Lieferrant`,
  `Zahlart`, `Rabatt`, `Rabatt2`, `Rabattmatrix`;

-- Client companies; "Zusatz2" holds name=value lines of the client's settings.
CREATE TABLE `Mandant` (
  `Mandant` INT NOT NULL AUTO_INCREMENT,
  `Firma1` varchar(80), `Firma2` varchar(80), `Firma3` varchar(80), `Name` varchar(80),
  `Strasse` varchar(80), `Plz` varchar(10), `Ort` varchar(60), `Land` varchar(40),
  `Telefon` varchar(40), `UStID` varchar(20), `Update` datetime,
  QVT_dummy TEXT, `Zusatz2` longtext, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Mandant`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Mandant` (`Mandant`);

CREATE TABLE `Lagerort` (
  `Lagerort` INT NOT NULL AUTO_INCREMENT,
  `Art` int, `Mandant` int, `Lager` varchar(60), `Strasse` varchar(80), `Ort` varchar(60),
  `Update` datetime,
  QVT_dummy TEXT, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Lagerort`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Lagerort` (`Lagerort`);
CREATE INDEX `Schnellsuche` ON `Lagerort` (`Art`, `Mandant`, `Lager`);

-- Customers (Art 0), suppliers (1) and prospects (2).
CREATE TABLE `Adressen` (
  `Adresse` INT NOT NULL AUTO_INCREMENT,
  `Art` int, `Mandant` int, `Nummer` varchar(20), `Suchbegriff` varchar(60),
  `Anrede` varchar(40), `Firma` varchar(100), `Name` varchar(60), `Vorname` varchar(60),
  `Strasse` varchar(80), `Plz` varchar(10), `Ort` varchar(60), `Land` varchar(40),
  `Telefon` varchar(40), `Telefax` varchar(40), `E-Mail` varchar(100), `Internet` varchar(100),
  `Zahlungskondition` int, `Rabatt` int, `passwort` varchar(40), `Onlinenot` TINYINT(1),
  `Online` TINYINT(1), `Selekt` int, `Rechnungsanschrift` int, `Steuer` int, `VK` int,
  `Waehrung` varchar(10), `UStID` varchar(20), `Geburtstag` date, `Erster_Kontakt` datetime,
  `Update` datetime,
  QVT_dummy TEXT, `Lieferanschrift` longtext, `Bemerkung` longtext, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Adresse`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Adressen` (`Adresse`);
CREATE INDEX `Str` ON `Adressen` (`Art`, `Mandant`, `Strasse`);
CREATE INDEX `Schnellsuche` ON `Adressen` (`Art`, `Mandant`, `Suchbegriff`);
CREATE INDEX `Tel` ON `Adressen` (`Art`, `Mandant`, `Telefon`);
CREATE INDEX `ReAnschrift` ON `Adressen` (`Rechnungsanschrift`);
CREATE INDEX `Selektion` ON `Adressen` (`Art`, `Mandant`, `Selekt`);
CREATE INDEX `Postleitzahl` ON `Adressen` (`Art`, `Mandant`, `Plz`);
CREATE INDEX `Adressnummer` ON `Adressen` (`Art`, `Mandant`, `Nummer`);
CREATE INDEX `Wohnort` ON `Adressen` (`Art`, `Mandant`, `Ort`);
CREATE INDEX `Mail` ON `Adressen` (`E-Mail`);

-- Address groups and the addresses in them.
CREATE TABLE `AdrArt` (
  `Art` INT NOT NULL AUTO_INCREMENT,
  `Mandant` int, `Bezeichnung` varchar(60), `Rabatt` double, `Preisgruppe` int, `Update` datetime,
  QVT_dummy TEXT, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Art`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `AdrArt` (`Art`);
CREATE INDEX `Bezeichnung` ON `AdrArt` (`Mandant`, `Bezeichnung`);

CREATE TABLE `AdrArtVer` (
  `Zaehler` INT NOT NULL AUTO_INCREMENT,
  `Adresse` int, `Art` int, `Mandant` int, `Update` datetime,
  QVT_dummy TEXT, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Zaehler`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `AdrArtVer` (`Zaehler`);
CREATE INDEX `Adresse` ON `AdrArtVer` (`Adresse`, `Art`);

-- Product groups; "Anhang" is the parent group, shop groups have no "Art".
CREATE TABLE `Warengruppe` (
  `Warengruppe` INT NOT NULL AUTO_INCREMENT,
  `Nummer` int, `Art` int, `Mandant` int, `Anhang` int,
  `Bezeichnung` varchar(80), `Bezeichnung2` varchar(80), `Bezeichnung3` varchar(80),
  `Bezeichnung4` varchar(80), `Bezeichnung5` varchar(80), `Bezeichnung_Intern` varchar(255),
  `Bild` varchar(250), `Bild_gross` varchar(250), `Layout` int, `Link1` varchar(250),
  `Link2` varchar(250), `WG_Nummer` varchar(20), `Internet` TINYINT(1), `Zubehoer` varchar(255),
  `Update` datetime,
  QVT_dummy TEXT, `Beschreibung` longtext, `Beschreibung2` longtext, `Beschreibung3` longtext,
  `Beschreibung4` longtext, `Beschreibung5` longtext, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Warengruppe`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Warengruppe` (`Warengruppe`);
CREATE INDEX `Schnellsuche` ON `Warengruppe` (`Art`, `Mandant`, `Bezeichnung`);
CREATE INDEX `Verkn` ON `Warengruppe` (`Mandant`, `Anhang`, `Bezeichnung`);

CREATE TABLE `Artikel` (
  `Artikel` INT NOT NULL AUTO_INCREMENT,
  `Art` int, `Mandant` int, `Artikelnummer` varchar(60), `Suchbegriff` varchar(60),
  `Bezeichnung` varchar(80), `Bezeichnung2` varchar(80), `Bezeichnung3` varchar(80),
  `Bezeichnung4` varchar(80), `Bezeichnung5` varchar(80), `Einheit` varchar(20),
  `Warengruppe` int, `Warengruppen` varchar(255), `Internet` TINYINT(1), `Lieferbar` TINYINT(1),
  `Katalog` TINYINT(1), `PreiseNetto` TINYINT(1), `Rabattfähig` TINYINT(1), `Umsatzsteuer` int,
  `VK1` double, `VK2` double, `VK3` double, `VK4` double, `VK5` double, `VK6` double,
  `VK7` double, `VK8` double, `VK9` double, `EK` double, `Bestand` double,
  `Mindestbestand` double, `Inventur` double, `Grundpreiseinheit` varchar(20),
  `Grundpreisfaktor` double, `Gewicht` double, `EAN` varchar(20), `Hersteller` varchar(60),
  `Zusatzfeld01` varchar(80), `Zusatzfeld02` varchar(80), `Zusatzfeld03` varchar(80),
  `Zusatzfeld04` varchar(80), `Zusatzfeld05` varchar(80), `Zusatzfeld06` varchar(80),
  `Zusatzfeld07` varchar(80), `Zusatzfeld08` varchar(80), `Zusatzfeld09` varchar(80),
  `Zusatzfeld10` varchar(80), `bild1` varchar(250), `bild2` varchar(250), `bild3` varchar(250),
  `bild4` varchar(250), `Bild_klein` varchar(250), `Selekt` int, `Angelegt` date,
  `Update` datetime,
  QVT_dummy TEXT, `Zusatz3` longtext, `Langtext` longtext, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Artikel`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Artikel` (`Artikel`);
CREATE INDEX `Schnellsuche` ON `Artikel` (`Art`, `Mandant`, `Bezeichnung`);
CREATE INDEX `Nummer` ON `Artikel` (`Art`, `Mandant`, `Artikelnummer`);
CREATE INDEX `WGruppe` ON `Artikel` (`Art`, `Mandant`, `Warengruppe`, `Bezeichnung`);
CREATE INDEX `WGruppe_Nr` ON `Artikel` (`Art`, `Mandant`, `Warengruppe`, `Artikelnummer`);
CREATE INDEX `Geaendert` ON `Artikel` (`Update`);
CREATE FULLTEXT INDEX `Volltext` ON `Artikel` (`Bezeichnung`);

-- VAT codes: "MwST" before "Datum", "NMwST" from then on, "NEU_MWST" from "NEU_Datum" on.
CREATE TABLE `MWST` (
  `Nummer` int NOT NULL,
  `Bezeichnung` varchar(40), `Datum` date, `MwST` double, `NMwST` double, `NEU_Datum` date,
  `NEU_MWST` double, `Update` datetime,
  QVT_dummy TEXT, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Nummer`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `MWST` (`Nummer`);

-- Variants of articles and the names of their properties.
CREATE TABLE `Artikel_Eig` (
  `id` INT NOT NULL AUTO_INCREMENT,
  `artikel` int, `ean` varchar(20), `eigen1` varchar(60), `eigen2` varchar(60),
  `eigen3` varchar(60), `eigen4` varchar(60), `eigen5` varchar(60), `bestand` double,
  `vk` double, `Aufpreise` TINYINT(1), `Bild1` varchar(250), `Bild2` varchar(250),
  `Bild3` varchar(250), `Bild4` varchar(250), `Bild5` varchar(250), `Bild6` varchar(250),
  `Bild7` varchar(250), `Bild8` varchar(250), `Bild9` varchar(250), `Bild10` varchar(250),
  `Update` datetime,
  QVT_dummy TEXT, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Artikel_Eig` (`id`);
CREATE INDEX `X_Artikel` ON `Artikel_Eig` (`artikel`, `id`);

CREATE TABLE `Artikel_Var` (
  `ID` INT NOT NULL AUTO_INCREMENT,
  `Artikel` int, `Warengruppe` int, `Mandant` int, `Update` datetime,
  QVT_dummy TEXT, `CFG` longtext, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Artikel_Var` (`ID`);
CREATE INDEX `Ix_Artikel` ON `Artikel_Var` (`Artikel`);
CREATE INDEX `Ix_Waren` ON `Artikel_Var` (`Warengruppe`);

-- Stock per article and warehouse; "WARE1" is the variant, NULL for the article itself.
CREATE TABLE `Lagerb` (
  `Zaehler` INT NOT NULL AUTO_INCREMENT,
  `Artikel` int, `Lager` int, `WARE1` int, `Bestand` double, `Mandant` int, `Update` datetime,
  QVT_dummy TEXT, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Zaehler`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Lagerb` (`Zaehler`);
CREATE INDEX `Art_Ort` ON `Lagerb` (`Artikel`, `Lager`);

-- Price scales: price of a price level from a quantity on.
CREATE TABLE `VK_Staffel` (
  `Zaehler` INT NOT NULL AUTO_INCREMENT,
  `Artikel` int, `Preisstufe` int, `Menge` double, `Preis` double, `Mandant` int,
  `Update` datetime,
  QVT_dummy TEXT, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Zaehler`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `VK_Staffel` (`Zaehler`);
CREATE INDEX `ArtikelVkMenge` ON `VK_Staffel` (`Artikel`, `Preisstufe`, `Menge`);

CREATE TABLE `Artikel_Lieferrant` (
  `Zaehler` INT NOT NULL AUTO_INCREMENT,
  `Artikel` int, `Lieferant` int, `Mandant` int, `Bestellnummer` varchar(40), `EK` double,
  `Lieferzeit` int, `Update` datetime,
  QVT_dummy TEXT, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Zaehler`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Artikel_Lieferrant` (`Zaehler`);
CREATE INDEX `Artikel` ON `Artikel_Lieferrant` (`Artikel`, `Lieferant`);

-- Payment conditions.
CREATE TABLE `Zahlart` (
  `Zahlungsart` INT NOT NULL AUTO_INCREMENT,
  `Mandant` int, `Art` varchar(80), `Skonto` double, `Skontotage` int, `Nettotage` int,
  `Umst` int, `Kreditkarte` TINYINT(1), `Bankdaten` TINYINT(1), `FreiWert1` double,
  `FreiWert2` double, `FreiText1` varchar(80), `Land` varchar(20), `Update` datetime,
  QVT_dummy TEXT, `Bemerkung` longtext, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Zahlungsart`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Zahlart` (`Zahlungsart`);

-- Special prices and discounts of a customer ("Adresse") or an address group ("Art") for an
-- article or a product group from a quantity on; "Preis" is negative where only a discount
-- applies.
CREATE TABLE `Rabatt` (
  `Zaehler` INT NOT NULL AUTO_INCREMENT,
  `Mandant` int, `Adresse` int, `Art` int, `Artikel` int, `Warengruppe` int, `Menge` double,
  `Preis` double, `Rabatt` double, `Update` datetime,
  QVT_dummy TEXT, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Zaehler`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Rabatt` (`Zaehler`);
CREATE INDEX `Anschrift` ON `Rabatt` (`Adresse`, `Artikel`, `Warengruppe`, `Menge`);

-- Discount levels that addresses name in their field "Rabatt".
CREATE TABLE `Rabatt2` (
  `Nummer` int NOT NULL,
  `Bezeichnung` varchar(60), `Rabatt` double, `Update` datetime,
  QVT_dummy TEXT, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Nummer`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Rabatt2` (`Nummer`);

-- Discount of a discount level per product group.
CREATE TABLE `Rabattmatrix` (
  `Zaehler` INT NOT NULL AUTO_INCREMENT,
  `Mandant` int, `Rabattgruppe` int, `Warengruppe` int, `Rabatt` double, `Update` datetime,
  QVT_dummy TEXT, `QVT_CHANGE_LOG` longtext,
  PRIMARY KEY (`Zaehler`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
CREATE INDEX `DEFAULT` ON `Rabattmatrix` (`Zaehler`);
CREATE INDEX `Matrix` ON `Rabattmatrix` (`Rabattgruppe`, `Warengruppe`);
