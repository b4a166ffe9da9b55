ALTER TABLE laender ADD isolaendercode varchar(20) DEFAULT NULL
ALTER TABLE artikel ADD ean varchar(20) DEFAULT NULL
ALTER TABLE nachgewicht ADD land varchar(20) DEFAULT NULL
UPDATE version SET version=9.0
