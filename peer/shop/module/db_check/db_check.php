<?php
// Gateway with "Globals On": values come from the address or from the posted form "form1".
require __DIR__ . '/gateway.inc.php';
gateway_answer(array_merge(shop_query_values(), $_POST), 'db_check.php');
