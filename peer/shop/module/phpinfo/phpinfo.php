<?php
// STAND-IN FOR TESTS: this script plays the shop's part for the test servers on loopback.
// It is not the shop's own script and must never be deployed to a web server.
// Settings of the shop's PHP, for checking the server from the data manager.
phpinfo();
