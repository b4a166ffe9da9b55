CREATE TABLE waverbindung (zaehler int(11) NOT NULL AUTO_INCREMENT, artikel int(11) NOT NULL DEFAULT 0, warengruppe int(11) NOT NULL DEFAULT 0, stufe int(11) DEFAULT NULL, PRIMARY KEY (zaehler), KEY artikel (artikel), KEY warengruppe (warengruppe)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
ALTER TABLE wgruppen ADD hiernr int(11) NOT NULL DEFAULT 0 AFTER bezeichnung_intern, ADD hierident int(11) NOT NULL DEFAULT 0 AFTER hiernr, ADD KEY hiernr (hiernr)
ALTER TABLE artikel ADD hiernr int(11) NOT NULL DEFAULT 0 AFTER artikelnummer, ADD hierident int(11) NOT NULL DEFAULT 0 AFTER hiernr
UPDATE version SET version=2.6
