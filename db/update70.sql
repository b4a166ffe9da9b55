CREATE TABLE gutscheine (id int(11) NOT NULL AUTO_INCREMENT, code varchar(40) NOT NULL, wert decimal(10,2) DEFAULT NULL, prozent double DEFAULT NULL, gueltig_bis date DEFAULT NULL, eingeloest tinyint(1) NOT NULL DEFAULT 0, adresse int(11) DEFAULT NULL, PRIMARY KEY (id), UNIQUE KEY code (code)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
ALTER TABLE artikel ADD grundanzeige varchar(80) DEFAULT NULL
ALTER TABLE wgruppen ADD layout int(11) NOT NULL DEFAULT 0, ADD link1 varchar(255) DEFAULT NULL, ADD link2 varchar(255) DEFAULT NULL
ALTER TABLE zahlart ADD kreditkarte tinyint(1) NOT NULL DEFAULT 0, ADD bankdaten tinyint(1) NOT NULL DEFAULT 0, ADD skonto double DEFAULT NULL
UPDATE version SET version=7.0
