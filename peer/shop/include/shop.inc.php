<?php
// STAND-IN FOR TESTS: this script plays the shop's part for the test servers on loopback.
// It is not the shop's own script and must never be deployed to a web server.
// Helpers shared by the shop's scripts.

mysqli_report(MYSQLI_REPORT_ERROR | MYSQLI_REPORT_STRICT);

// Values of the address. The data manager inserts some values unencoded, so a "+" in them is a
// plus sign, not the blank that PHP's own decoding would make of it.
function shop_query_values(): array
{
    $values = [];
    foreach (explode('&', $_SERVER['QUERY_STRING'] ?? '') as $pair) {
        if ($pair !== '') {
            $parts = explode('=', $pair, 2);
            $values[rawurldecode($parts[0])] = rawurldecode($parts[1] ?? '');
        }
    }
    return $values;
}

// Text for the page that can never be read as a record ("###...#") or a block marker ("+++").
function shop_html(string $text): string
{
    return strtr($text, ['&' => '&amp;', '<' => '&lt;', '>' => '&gt;', '"' => '&quot;',
        "'" => '&#39;', '#' => '&#35;', '+' => '&#43;']);
}

// Connects to "host", "host:port" or "host:/path/to/socket".
// The server is named as "host" or "host:port" only: a socket path from a request would let
// anyone who reaches the page log in over a local socket.
function shop_connect(string $dbhost, string $dbuser, string $dbpass, string $dbname): mysqli
{
    if (!preg_match('/^([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)(?::([0-9]{1,5}))?$/D', $dbhost, $m)) {
        throw new mysqli_sql_exception('Der Datenbankserver muss als Host oder Host:Port angegeben werden', 2005);
    }
    $host = $m[1];
    $port = isset($m[2]) ? (int)$m[2] : null;
    $db = new mysqli($host, $dbuser, $dbpass, $dbname === '' ? null : $dbname, $port);
    $db->set_charset('utf8mb4');
    return $db;
}

// The shop's own database, as configured in config/config.php.
function shop_database(): mysqli
{
    require __DIR__ . '/../config/config.php';
    return shop_connect($dbhost ?? '', $dbuser ?? '', $dbpass ?? '', $dbname ?? '');
}

function shop_page_start(string $title): void
{
    header('Content-Type: text/html; charset=utf-8');
    header('Cache-Control: no-store');
    echo "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>", shop_html($title),
        "</title></head>\n<body>\n";
}

function shop_page_end(): void
{
    echo "</body></html>\n";
}
