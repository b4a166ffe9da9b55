<?php
// STAND-IN FOR TESTS: this script plays the shop's part for the test servers on loopback.
// It is not the shop's own script and must never be deployed to a web server.
// Gateway to the shop database for the merchandise-management data manager. It runs one SQL
// text with the connection values that the request carries and answers with tagged records
// "###name:value#", each followed by "<br>":
// - a query (show=2) answers a type block ("+++datatype+++", one "###column:type+length#" per
//   column) and one data block ("+++newline+++") per row; a failing one answers "###error:N#";
// - a statement (insert=1) answers "###row_count:N#" and "###error:N#", the MySQL error number
//   or 0.
// Without "sql_query" the page holds the form "form1" through which the SQL (and, for
// "Globals Off", every other value) is posted back. debug=1 adds readable diagnostics.

require __DIR__ . '/../../include/shop.inc.php';

// A value ends at the next "#", so a "#" in names and values travels as the entity "&num;".
function gateway_record(string $name, ?string $value): string
{
    return '###' . str_replace('#', '&num;', $name) . ':'
        . str_replace('#', '&num;', $value ?? '') . "#<br>\n";
}

// Bytes per character of each character set number, for lengths in characters.
function gateway_char_widths(mysqli $db): array
{
    $widths = [];
    $result = $db->query('SELECT c.ID, s.MAXLEN FROM information_schema.COLLATIONS c '
        . 'JOIN information_schema.CHARACTER_SETS s ON s.CHARACTER_SET_NAME = c.CHARACTER_SET_NAME');
    while ($row = $result->fetch_row()) {
        $widths[(int)$row[0]] = max(1, (int)$row[1]);
    }
    return $widths;
}

function gateway_type_text(object $field, callable $charWidth): string
{
    switch ($field->type) {
        case MYSQLI_TYPE_TINY:
        case MYSQLI_TYPE_SHORT:
        case MYSQLI_TYPE_LONG:
        case MYSQLI_TYPE_LONGLONG:
        case MYSQLI_TYPE_INT24:
        case MYSQLI_TYPE_BIT:
            $name = 'int';
            break;
        case MYSQLI_TYPE_DECIMAL:
        case MYSQLI_TYPE_NEWDECIMAL:
        case MYSQLI_TYPE_FLOAT:
        case MYSQLI_TYPE_DOUBLE:
            $name = 'real';
            break;
        case MYSQLI_TYPE_DATE:
        case MYSQLI_TYPE_NEWDATE:
            $name = 'date';
            break;
        case MYSQLI_TYPE_TIME:
            $name = 'time';
            break;
        case MYSQLI_TYPE_DATETIME:
            $name = 'datetime';
            break;
        case MYSQLI_TYPE_TIMESTAMP:
            $name = 'timestamp';
            break;
        case MYSQLI_TYPE_YEAR:
            $name = 'year';
            break;
        case MYSQLI_TYPE_TINY_BLOB:
        case MYSQLI_TYPE_MEDIUM_BLOB:
        case MYSQLI_TYPE_LONG_BLOB:
        case MYSQLI_TYPE_BLOB:
            $name = 'blob';
            break;
        case MYSQLI_TYPE_NULL:
            $name = 'null';
            break;
        case MYSQLI_TYPE_GEOMETRY:
            $name = 'geometry';
            break;
        default:
            $name = 'string';
    }
    $length = (int)$field->length;
    // The server counts text columns in bytes; the data manager sizes its fields in characters.
    if (($name === 'string' || $name === 'blob') && $field->charsetnr != 63) {
        $length = intdiv($length, $charWidth((int)$field->charsetnr));
    }
    return $name . '+' . $length;
}

function gateway_form(array $in, string $script): void
{
    $value = fn(string $name): string => htmlspecialchars($in[$name] ?? '', ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
    shop_page_start('db_check');
    $action = htmlspecialchars($script, ENT_QUOTES, 'UTF-8');
    // The first element is a plain marker field: the data manager fills only the ones after it.
    // The password is never written back into the page; the data manager fills it in.
    echo <<<HTML
<h1>Datenbankzugriff</h1>
<form name="form1" id="form1" method="post" action="{$action}">
<input type="hidden" name="form" value="db_check">
<p><label>Server <input type="text" name="dbhost" value="{$value('dbhost')}"></label></p>
<p><label>Datenbank <input type="text" name="dbname" value="{$value('dbname')}"></label></p>
<p><label>Benutzer <input type="text" name="dbuser" value="{$value('dbuser')}"></label></p>
<p><label>Passwort <input type="password" name="dbpass" value=""></label></p>
<input type="hidden" name="debug" value="{$value('debug')}">
<input type="hidden" name="insert" value="{$value('insert')}">
<input type="hidden" name="show" value="{$value('show')}">
<p><label>SQL<br><textarea name="sql_query" rows="12" cols="100"></textarea></label></p>
<p><input type="submit" name="Submit" value="Ausführen"></p>
</form>

HTML;
    shop_page_end();
}

function gateway_debug(array $in, string $script, string $sql, array $lines): void
{
    $shown = [];
    foreach (['dbhost', 'dbname', 'dbuser', 'show', 'insert'] as $name) {
        $shown[] = $name . '=' . ($in[$name] ?? '');
    }
    $shown[] = 'dbpass=' . (($in['dbpass'] ?? '') === '' ? '' : '***');
    $text = "Skript: $script\nAnfrage: " . implode(', ', $shown) . "\nSQL: $sql\n" . implode("\n", $lines);
    echo '<pre class="debug">', shop_html($text), "</pre>\n";
}

function gateway_answer(array $in, string $script): void
{
    // The page goes out with its length. A page that ends only when the connection closes
    // lets an HTTP client that sees the close first send the request again, which would run
    // a statement twice.
    ob_start();
    gateway_page($in, $script);
    header('Content-Length: ' . ob_get_length());
    ob_end_flush();
}

function gateway_page(array $in, string $script): void
{
    if (!array_key_exists('sql_query', $in)) {
        gateway_form($in, $script);
        return;
    }
    $sql = (string)$in['sql_query'];
    $statement = ($in['insert'] ?? '') === '1';
    $diagnostics = [];
    $db = null;
    $result = null;
    $errno = 0;
    $refusal = '';
    $started = microtime(true);
    try {
        try {
            $db = shop_connect((string)($in['dbhost'] ?? ''), (string)($in['dbuser'] ?? ''),
                (string)($in['dbpass'] ?? ''), (string)($in['dbname'] ?? ''));
        } catch (mysqli_sql_exception $e) {
            $refusal = 'Fehler ' . ($e->getCode() ?: -1) . ': ' . $e->getMessage();
            throw $e;
        }
        $diagnostics[] = 'Server: ' . $db->server_info;
        $result = $db->query($sql);
        $diagnostics[] = $result === true ? 'Betroffene Zeilen: ' . $db->affected_rows
            : 'Spalten: ' . $result->field_count . ', Zeilen: ' . $result->num_rows;
    } catch (mysqli_sql_exception $e) {
        $errno = $e->getCode() ?: -1;
        $diagnostics[] = "Fehler $errno: " . $e->getMessage();
    }
    $diagnostics[] = sprintf('Dauer: %.1f ms', (microtime(true) - $started) * 1000);

    shop_page_start('db_check');
    // Diagnostics stand before the first block, where the reader of the answer skips them.
    if (($in['debug'] ?? '') === '1') {
        gateway_debug($in, $script, $sql, $diagnostics);
    }
    // A refused login is shown as the database server words it, as a page a person reads.
    if ($refusal !== '') {
        echo '<p class="error">', shop_html($refusal), "</p>\n";
    }
    if ($errno !== 0) {
        if ($statement) {
            echo gateway_record('row_count', '0');
        }
        echo gateway_record('error', (string)$errno);
    } elseif ($statement) {
        $rows = $result === true ? $db->affected_rows : $result->num_rows;
        echo gateway_record('row_count', (string)$rows), gateway_record('error', '0');
    } elseif ($result === true) {
        // A query without result set: no columns, no rows.
        echo "+++datatype+++<br>\n";
    } else {
        $widths = null;
        $charWidth = function (int $charset) use (&$widths, $db): int {
            $widths ??= gateway_char_widths($db);
            return $widths[$charset] ?? 1;
        };
        $fields = $result->fetch_fields();
        echo "+++datatype+++<br>\n";
        foreach ($fields as $field) {
            echo gateway_record($field->name, gateway_type_text($field, $charWidth));
        }
        while ($row = $result->fetch_row()) {
            echo "+++newline+++<br>\n";
            foreach ($fields as $i => $field) {
                echo gateway_record($field->name, $row[$i]);
            }
        }
    }
    if ($result instanceof mysqli_result) {
        $result->free();
    }
    $db?->close();
    shop_page_end();
}
