<?php
// STAND-IN FOR TESTS: this script plays the shop's part for the test servers on loopback.
// It is not the shop's own script and must never be deployed to a web server.
// Overview of the shop for its administrator: configuration, database, schema version and the
// data the data manager has transferred.
require __DIR__ . '/../include/shop.inc.php';
require __DIR__ . '/../config/config.php';

function admin_row(string $label, string $value): void
{
    echo '<tr><th>', shop_html($label), '</th><td>', shop_html($value), "</td></tr>\n";
}

// One number from the database, or a dash when the table is missing.
function admin_count(mysqli $db, string $sql): string
{
    try {
        return (string)$db->query($sql)->fetch_row()[0];
    } catch (mysqli_sql_exception) {
        return '–';
    }
}

shop_page_start(($shopname ?? 'Shop') . ' – Verwaltung');
echo '<h1>', shop_html($shopname ?? 'Shop'), " – Verwaltung</h1>\n<table>\n";
admin_row('PHP', PHP_VERSION);
admin_row('Datenbankserver', $dbhost ?? '');
admin_row('Datenbank', $dbname ?? '');
try {
    $db = shop_database();
    admin_row('Verbindung', 'OK, MariaDB/MySQL ' . $db->server_info);
    admin_row('Tabellen', admin_count($db, 'SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()'));
    admin_row('Schemaversion', admin_count($db, 'SELECT version FROM version LIMIT 1'));
    admin_row('Warengruppen', admin_count($db, 'SELECT COUNT(*) FROM wgruppen'));
    admin_row('Artikel', admin_count($db, 'SELECT COUNT(*) FROM artikel'));
    admin_row('Adressen', admin_count($db, 'SELECT COUNT(*) FROM adressen'));
    admin_row('Offene Bestellungen', admin_count($db, 'SELECT COUNT(*) FROM bestellungen WHERE versandt_am IS NULL'));
    $db->close();
} catch (mysqli_sql_exception $e) {
    admin_row('Verbindung', 'Fehler ' . $e->getCode() . ': ' . $e->getMessage());
}
echo "</table>\n<p><a href=\"../module/phpinfo/phpinfo.php\">PHP-Einstellungen</a></p>\n";
shop_page_end();
