#pragma once

#include "core/DataSetTypes.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

// XML data packets: the file format of the local data sets.
//
//   <?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS>
//   <FIELD attrname="laendername" fieldtype="string" WIDTH="80"/>...</FIELDS><PARAMS/>
//   </METADATA><ROWDATA><ROW laendername="Deutschland" kurs="1"/>...</ROWDATA></DATAPACKET>
//
// A null value is a missing attribute. Text is written in Windows-1252 with characters outside
// it as numeric character references; "<", ">", "&", "'", '"', CR, LF, tab and backslash are
// always escaped. Numbers use "." (floats the shortest text that reads back the same);
// date-times read 20150303T14:05:09250 (seconds * 1000 + milliseconds), dates alone 20150303.
// A field name that cannot stand as an attribute name is written under a stand-in ("_F3")
// with the real name in the FIELD's "fieldname".

struct DataPacketContent {
    FieldDefs fields;            // stored fields in file order
    std::vector<QVariant> cells; // rowCount rows of fields.size() values, stored form
    qsizetype rowCount = 0;
};

// Reads a packet in UTF-8 or Windows-1252. Besides the types it writes it accepts the other
// field types a client data set writes (i1, ui1, i2, ui2, ui4, i8, r4, fixed, date, time,
// SQLdateTime, string.uni, binary), PARAMS, and RowState attributes (deleted rows are dropped;
// a changed row carries only the fields that changed, so its attributes replace those of its
// original and a field it leaves out keeps the original's value). Anything damaged or
// unsupported answers false with a message naming the line; content is then left empty.
bool ReadDataPacket(const QByteArray& bytes, DataPacketContent* content, QString* error);

// Reads as ReadDataPacket does, every value included, but hands out only the fields and the
// row count (cells stays empty).
bool CheckDataPacket(const QByteArray& bytes, DataPacketContent* structure, QString* error);

// rowAt(i) gives the fields.size() stored values of the i-th row. The packet is read back
// before it is handed out; a field name FieldNameProblem refuses, or a packet that would not
// read back, throws DataSetError.
QByteArray WriteDataPacket(const FieldDefs& fields, qsizetype rowCount,
                           const std::function<const QVariant*(qsizetype)>& rowAt);

// Why a field name cannot be stored (it holds a character no XML file can: a control
// character other than tab and line breaks, U+FFFE, U+FFFF, an unpaired surrogate); empty
// when it can.
QString FieldNameProblem(const QString& name);
