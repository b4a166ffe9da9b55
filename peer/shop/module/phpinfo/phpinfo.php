<?php
// Settings of the shop's PHP, for checking the server from the data manager.
phpinfo();
