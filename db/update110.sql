ALTER TABLE artikel ADD zfeld1 varchar(255) DEFAULT NULL, ADD zfeld2 varchar(255) DEFAULT NULL, ADD zfeld3 varchar(255) DEFAULT NULL, ADD zfeld4 varchar(255) DEFAULT NULL, ADD zfeld5 varchar(255) DEFAULT NULL, ADD KEY hiernr (hiernr)
UPDATE version SET version=11.0
