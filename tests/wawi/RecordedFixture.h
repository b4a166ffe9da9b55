/*
 * Provides the fixture shared by the recorded tests. RecordedTest is parameterised by ServerType
 * and, before each test, builds a TQVTConnection over a RecordingConnection backend. rec is a raw
 * pointer to that backend, which conn owns. SetUp attaches the fake clock and collects onMessage
 * texts, picks the SQL Server or Jet connection string from the parameter, and registers canned
 * Artikel, Adressen and AdrArtVer tables along with the answer to the language query. It then
 * opens the connection and clears the recorded statements, so each test sees only what it sends.
 * serverName turns the parameter into the suffix of the test name.
 */
#pragma once

// SQL Server and Access cannot run here: the recording connection captures what the layer
// sends and answers from these canned tables.

#include "WaWiTestSupport.h"
#include "support/RecordingConnection.h"

#include <gtest/gtest.h>

#include <memory>

// The Artikel columns in the order the canned rows use. Tests that answer a statement with their
// own Artikel rows reuse these columns.
inline FieldDefs articleFields() {
    return {{"Artikel", FieldType::AutoInc},        {"Art", FieldType::Integer},
            {"Mandant", FieldType::Integer},        {"Nummer", FieldType::Integer},
            {"Bezeichnung", FieldType::String, 80}, {"Aktiv", FieldType::Boolean},
            {"Internet", FieldType::Boolean}};
}

class RecordedTest : public ::testing::TestWithParam<ServerType> {
protected:
    void SetUp() override {
        auto backend = std::make_unique<RecordingConnection>();
        // The pointer is taken before the move. It stays valid for as long as conn owns the
        // backend.
        rec = backend.get();
        conn = std::make_unique<TQVTConnection>(test.ctx, std::move(backend));
        // clock and test are declared before conn, so they are destroyed after it and the
        // connection never holds a dangling clock.
        conn->setClock(&clock);
        conn->onMessage = [this](const QString& text) { messages.append(text); };
        conn->SetConnectionString(
            GetParam() == ServerType::SqlServer
                ? "Provider=SQLOLEDB.1;User ID=sa;Password=geheim;Initial Catalog=WaWi;"
                  "Data Source=srv"
                : "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Daten\\wawi.mdb");
        // Index fields are separated by ';'. Schnellsuche and Str span several fields, which the
        // range tests rely on.
        rec->addTable("Artikel", articleFields(),
                      {{"PK_Artikel", "Artikel", true, true},
                       {"Nummer", "Nummer"},
                       {"Bezeichnung", "Bezeichnung"},
                       {"Schnellsuche", "Art;Mandant;Bezeichnung"}},
                      {{1, 0, 1, 1, "Teekanne", true, true},
                       {2, 0, 1, 2, "Tasse rot", true, false},
                       {3, 0, 1, 3, "Teelicht", false, false}});
        rec->addTable("Adressen",
                      {{"Adresse", FieldType::AutoInc},
                       {"Art", FieldType::Integer},
                       {"Mandant", FieldType::Integer},
                       {"Suchbegriff", FieldType::String, 60},
                       {"Strasse", FieldType::String, 80}},
                      {{"PK_Adressen", "Adresse", true, true},
                       {"Str", "Art;Mandant;Strasse"},
                       {"Schnellsuche", "Art;Mandant;Suchbegriff"}},
                      {{4711, 0, 1, "MEIER", "Hauptstr. 1"}, {4712, 0, 1, "SCHULZ", "Ring 2"}});
        rec->addTable("AdrArtVer",
                      {{"Zaehler", FieldType::AutoInc},
                       {"Adresse", FieldType::Integer},
                       {"Art", FieldType::Integer}},
                      {{"PK_AdrArtVer", "Zaehler", true, true}, {"Adresse", "Adresse;Art"}},
                      {{1, 4711, 3}});
        // A German language answer. Tests that reset NeutralDates to -1 make the layer ask this
        // question again.
        rec->answer("select @@LANGUAGE", {{{"Sprache", FieldType::String, 40}}, {{"Deutsch"}}});
        ASSERT_TRUE(conn->Open());
        conn->NeutralDates = 0; // as after asking a German server for its language
        // Drops the statements that the open sent, so every expected list starts with the test's
        // own statements.
        rec->clearStatements();
    }

    TestContext test;
    FakeClock clock;
    RecordingConnection* rec = nullptr;
    std::unique_ptr<TQVTConnection> conn;
    QStringList messages;
};

inline std::string serverName(const ::testing::TestParamInfo<ServerType>& info) {
    // Any parameter other than SqlServer is named Access, which covers both values instantiated.
    return info.param == ServerType::SqlServer ? "SqlServer" : "Access";
}
