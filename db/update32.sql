CREATE TABLE adrart (art int(11) NOT NULL, bezeichnung varchar(80) DEFAULT NULL, rabatt double DEFAULT NULL, preisgruppe int(11) DEFAULT NULL, PRIMARY KEY (art)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
CREATE TABLE adrartver (zaehler int(11) NOT NULL, adresse int(11) NOT NULL DEFAULT 0, art int(11) NOT NULL DEFAULT 0, PRIMARY KEY (zaehler), KEY adresse (adresse), KEY art (art)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
ALTER TABLE adressen ADD zahlart int(11) DEFAULT NULL, ADD rabatt double DEFAULT NULL, ADD kfmadr int(11) DEFAULT NULL
ALTER TABLE sonderpreise ADD kfmadr int(11) DEFAULT NULL, ADD kfmwg int(11) DEFAULT NULL, ADD KEY wgruppe (wgruppe)
UPDATE version SET version=3.2
