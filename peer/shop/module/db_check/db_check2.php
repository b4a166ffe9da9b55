<?php
// Gateway with "Globals Off": every value comes from the posted form "form1", none from the
// address, for providers that do not let URL parameters through.
require __DIR__ . '/gateway.inc.php';
gateway_answer($_POST, 'db_check2.php');
