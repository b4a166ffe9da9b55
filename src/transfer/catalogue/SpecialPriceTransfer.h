#pragma once

class TransferContext;

// Sonderpreise_Transfer: the special prices and discounts of the merchandise-management
// discount table ("Rabatt.DB") for the active client's customers and for customer categories
// into the shop table "sonderpreise", then the rows that name neither customer nor category,
// or neither product group nor article, removed. Raises DataSetError when the shop's columns
// cannot be read.
void Sonderpreise_Transfer(TransferContext& ctx);
