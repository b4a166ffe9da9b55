<?php
$dbhost = "localhost"; //Datenbankserver, auch Server:Port
$dbname = "shop"; //Name der Shopdatenbank
$dbuser = "shop"; //Benutzer der Shopdatenbank
$dbpass = ""; //Passwort der Shopdatenbank
$shopname = "Teehaus Müller Onlineshop"; //Name des Shops in Seitentitel und Mails
$shopmail = "bestellung@teehaus-mueller.de"; //Absender der Bestellmails
$waehrung = "EUR"; //Währung der Preise
$bildpfad = "abilder/"; //Ordner der Artikel- und Warengruppenbilder
$sprache = "1"; //Standardsprache 1 bis 5
$artikelproseite = "30"; //Artikel je Seite
?>
