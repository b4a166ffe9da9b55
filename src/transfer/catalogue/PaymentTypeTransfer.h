#pragma once

class TransferContext;

// Zahlarten_Transfer: the payment types of the local set "zahlungsart_6.xml" into the shop
// table "zahlart" (given the column "neukunde" when it lacks one), those switched off removed,
// then the shop addresses pointed at shop payment types. Raises DataSetError when the shop's
// columns cannot be read.
void Zahlarten_Transfer(TransferContext& ctx);
