<?php
// STAND-IN FOR TESTS: this script plays the shop's part for the test servers on loopback.
// It is not the shop's own script and must never be deployed to a web server.
// Gateway with "Globals Off": every value comes from the posted form "form1", none from the
// address, for providers that do not let URL parameters through.
require __DIR__ . '/gateway.inc.php';
gateway_answer($_POST, 'db_check2.php');
