CREATE TABLE varianten (id int(11) NOT NULL, artikel int(11) NOT NULL DEFAULT 0, ean varchar(20) DEFAULT NULL, eigen1 varchar(100) DEFAULT NULL, eigen2 varchar(100) DEFAULT NULL, eigen3 varchar(100) DEFAULT NULL, eigen4 varchar(100) DEFAULT NULL, eigen5 varchar(100) DEFAULT NULL, bestand double DEFAULT NULL, vk double DEFAULT NULL, aufpreis tinyint(1) NOT NULL DEFAULT 0, bild_klein varchar(255) DEFAULT NULL, bild_gross varchar(255) DEFAULT NULL, PRIMARY KEY (id), KEY artikel (artikel)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
ALTER TABLE artikel ADD empfehlung text DEFAULT NULL, ADD bild3_gross varchar(255) DEFAULT NULL, ADD bild4_gross varchar(255) DEFAULT NULL
ALTER TABLE wgruppen ADD bild_gross varchar(255) DEFAULT NULL AFTER bild
ALTER TABLE bestellpositionen ADD variante int(11) DEFAULT NULL
UPDATE version SET version=4.0
