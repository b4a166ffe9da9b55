CREATE TABLE favoriten (id int(11) NOT NULL AUTO_INCREMENT, adresse int(11) NOT NULL DEFAULT 0, artikel int(11) NOT NULL DEFAULT 0, datum datetime DEFAULT NULL, PRIMARY KEY (id), KEY adresse (adresse)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
CREATE TABLE produktbewertung (id int(11) NOT NULL AUTO_INCREMENT, artikel int(11) NOT NULL DEFAULT 0, user int(11) NOT NULL DEFAULT 0, bewertung tinyint(4) NOT NULL DEFAULT 0, kommentar text DEFAULT NULL, datum datetime DEFAULT NULL, freigegeben tinyint(1) NOT NULL DEFAULT 0, PRIMARY KEY (id), KEY artikel (artikel), KEY user (user)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
ALTER TABLE artikel ADD startseite varchar(5) NOT NULL DEFAULT 'false'
UPDATE version SET version=2.5
