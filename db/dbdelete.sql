# Removes every table of the shop database.
# A statement runs up to the next line that begins with "#".
DROP TABLE IF EXISTS artikel
#
DROP TABLE IF EXISTS wgruppen
#
DROP TABLE IF EXISTS waverbindung
#
DROP TABLE IF EXISTS sonderpreise
#
DROP TABLE IF EXISTS varianten
#
DROP TABLE IF EXISTS adressen
#
DROP TABLE IF EXISTS bestellungen
#
DROP TABLE IF EXISTS bestellpositionen
#
DROP TABLE IF EXISTS warenkorb
#
DROP TABLE IF EXISTS favoriten
#
DROP TABLE IF EXISTS produktbewertung
#
DROP TABLE IF EXISTS counter
#
DROP TABLE IF EXISTS zahlart
#
DROP TABLE IF EXISTS adrart
#
DROP TABLE IF EXISTS adrartver
#
DROP TABLE IF EXISTS laender
#
DROP TABLE IF EXISTS versand
#
DROP TABLE IF EXISTS nachgewicht
#
DROP TABLE IF EXISTS news
#
DROP TABLE IF EXISTS faq_gruppe
#
DROP TABLE IF EXISTS faq_thema
#
DROP TABLE IF EXISTS newsletter
#
DROP TABLE IF EXISTS newsletter_not
#
DROP TABLE IF EXISTS gutscheine
#
DROP TABLE IF EXISTS seiten
#
DROP TABLE IF EXISTS einstellungen
#
DROP TABLE IF EXISTS admin_benutzer
#
DROP TABLE IF EXISTS sitzungen
#
DROP TABLE IF EXISTS suchanfragen
#
DROP TABLE IF EXISTS hersteller
#
DROP TABLE IF EXISTS version
#
