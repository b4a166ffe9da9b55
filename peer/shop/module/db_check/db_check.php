<?php
// STAND-IN FOR TESTS: this script plays the shop's part for the test servers on loopback.
// It is not the shop's own script and must never be deployed to a web server.
// Gateway with "Globals On": values come from the address or from the posted form "form1".
require __DIR__ . '/gateway.inc.php';
gateway_answer(array_merge(shop_query_values(), $_POST), 'db_check.php');
