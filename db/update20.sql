CREATE TABLE IF NOT EXISTS version (version double NOT NULL DEFAULT 0) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
DELETE FROM version
INSERT INTO version (version) VALUES (2.0)
CREATE TABLE sonderpreise (id int(11) NOT NULL AUTO_INCREMENT, kunde int(11) NOT NULL DEFAULT 0, kfmart int(11) NOT NULL DEFAULT 0, artikel int(11) NOT NULL DEFAULT 0, wgruppe int(11) NOT NULL DEFAULT 0, menge double NOT NULL DEFAULT 0, preis double DEFAULT NULL, rabatt double DEFAULT NULL, PRIMARY KEY (id), KEY kunde (kunde, artikel), KEY artikel (artikel)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
ALTER TABLE artikel ADD vk2 double DEFAULT NULL, ADD vk3 double DEFAULT NULL, ADD vk4 double DEFAULT NULL, ADD vk5 double DEFAULT NULL, ADD kfmart int(11) DEFAULT NULL
