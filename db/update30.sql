CREATE TABLE newsletter (email varchar(100) NOT NULL, kdnummer varchar(40) DEFAULT NULL, html int(11) NOT NULL DEFAULT 1, iupdate datetime DEFAULT NULL, PRIMARY KEY (email)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
CREATE TABLE newsletter_not (email varchar(100) NOT NULL, kdnummer varchar(40) DEFAULT NULL, html int(11) NOT NULL DEFAULT 1, iupdate datetime DEFAULT NULL, PRIMARY KEY (email)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
CREATE TABLE nachgewicht (id int(11) NOT NULL AUTO_INCREMENT, volumen double DEFAULT NULL, gewicht double NOT NULL DEFAULT 0, versender varchar(80) DEFAULT NULL, preis double DEFAULT NULL, preis_ausland double DEFAULT NULL, PRIMARY KEY (id), KEY gewicht (gewicht)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
ALTER TABLE artikel ADD mindesbestand double DEFAULT NULL, ADD gewicht double DEFAULT NULL
UPDATE version SET version=3.0
