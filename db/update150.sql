# Update auf Version X5 (15.0).
# A statement runs up to the next line that holds a "#".
#
# Manufacturers of the articles.
CREATE TABLE hersteller (
  id int(11) NOT NULL AUTO_INCREMENT,
  name varchar(100) NOT NULL,
  homepage varchar(255) DEFAULT NULL,
  bild varchar(255) DEFAULT NULL,
  PRIMARY KEY (id),
  KEY name (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
  # -----------------------------------------------------------------------------------------
ALTER TABLE bestellungen
  ADD versandt_am datetime DEFAULT NULL,
  ADD versandt_an varchar(255) DEFAULT NULL,
  ADD KEY versandt_am (versandt_am)
-- Orders mailed to the merchandise-management program are no longer pending. #
UPDATE bestellungen SET versandt_am = datum WHERE status > 0
#
UPDATE version SET version=15.0
#
