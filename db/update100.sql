ALTER TABLE artikel MODIFY langtext mediumtext DEFAULT NULL, ADD angelegt date DEFAULT NULL
ALTER TABLE wgruppen ADD wgnummer int(11) DEFAULT NULL, ADD anzahl int(11) NOT NULL DEFAULT 0
ALTER TABLE adressen ADD ustid varchar(20) DEFAULT NULL
UPDATE version SET version=10.0
