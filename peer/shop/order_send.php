<?php
// STAND-IN FOR TESTS: this script plays the shop's part for the test servers on loopback.
// It is not the shop's own script and must never be deployed to a web server.
// Order pickup for the merchandise-management program, which reads its orders from a mailbox:
// sends every order not yet sent to the address given as "email" and answers "###COUNT:n#"
// and "###OK#". This shop hands no mail to a mail server; it records the dispatch in the
// orders table ("versandt_am", "versandt_an"), which is what makes an order no longer pending.
require __DIR__ . '/include/shop.inc.php';

shop_page_start('Bestellungen versenden');
$email = trim(shop_query_values()['email'] ?? '');
if ($email === '') {
    echo "<p>Es wurde keine Bestellmailadresse angegeben.</p>\n";
} elseif (filter_var($email, FILTER_VALIDATE_EMAIL) === false) {
    echo '<p>Die Bestellmailadresse ', shop_html($email), " ist ungültig.</p>\n";
} else {
    try {
        $db = shop_database();
        $db->begin_transaction();
        $orders = $db->query('SELECT id, person, datum, summe FROM bestellungen '
            . 'WHERE versandt_am IS NULL ORDER BY id FOR UPDATE')->fetch_all(MYSQLI_ASSOC);
        $mark = $db->prepare('UPDATE bestellungen SET versandt_am = NOW(), versandt_an = ? WHERE id = ?');
        foreach ($orders as $order) {
            $mark->bind_param('si', $email, $order['id']);
            $mark->execute();
        }
        $db->commit();
        $db->close();
        echo '<p>', count($orders), ' Bestellungen wurden an ', shop_html($email), " versendet.</p>\n";
        if ($orders) {
            echo "<table>\n<tr><th>Bestellung</th><th>Kunde</th><th>Datum</th><th>Summe</th></tr>\n";
            foreach ($orders as $order) {
                echo '<tr><td>', shop_html($order['id']), '</td><td>', shop_html($order['person']),
                    '</td><td>', shop_html($order['datum']), '</td><td>', shop_html($order['summe']),
                    "</td></tr>\n";
            }
            echo "</table>\n";
        }
        echo '###COUNT:', count($orders), "#<br>\n###OK#<br>\n";
    } catch (mysqli_sql_exception $e) {
        echo '<p>Die Bestellungen konnten nicht versendet werden: ', shop_html($e->getMessage()), "</p>\n";
    }
}
shop_page_end();
