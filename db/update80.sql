CREATE TABLE sitzungen (id varchar(64) NOT NULL, adresse int(11) DEFAULT NULL, daten mediumtext DEFAULT NULL, zuletzt datetime DEFAULT NULL, PRIMARY KEY (id), KEY zuletzt (zuletzt)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
CREATE TABLE suchanfragen (id int(11) NOT NULL AUTO_INCREMENT, begriff varchar(255) DEFAULT NULL, treffer int(11) NOT NULL DEFAULT 0, datum datetime DEFAULT NULL, PRIMARY KEY (id), KEY begriff (begriff)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
ALTER TABLE artikel ADD lieferbar tinyint(1) NOT NULL DEFAULT 1
UPDATE version SET version=8.0
