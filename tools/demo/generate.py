#!/usr/bin/python3
"""Demo data of the merchandise-management database for two client companies.

Writes INSERT statements for the tables of wawi-schema.sql to standard output (feed them to the
mysql client) and the small picture and text files that the data names into the data folder.
The data is German and full of what breaks careless code: umlauts, apostrophes, double quotes
and backslashes in names, RTF long texts, a product-group tree three levels deep with an
orphan and a cycle, variants, price scales, special prices and addresses of all three kinds.
A few articles name a VAT key without a rate, data errors the program must report; --clean
leaves them out (the demo). The same seed and size always give the same data.
"""

import argparse
import datetime
import os
import random
import sys

from pictures import picture

TODAY = datetime.datetime(2025, 6, 2, 10, 30, 0)
INSERT_ROWS = 400

_ESCAPES = str.maketrans({"\\": "\\\\", "'": "\\'", "\0": "\\0", "\n": "\\n", "\r": "\\r",
                          "\x1a": "\\Z"})


def literal(value):
    if value is None:
        return "NULL"
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, datetime.datetime):
        return value.strftime("'%Y-%m-%d %H:%M:%S'")
    if isinstance(value, datetime.date):
        return value.strftime("'%Y-%m-%d'")
    return "'" + value.translate(_ESCAPES) + "'"


class SqlWriter:
    """Multi-row INSERTs per table, so that 100 000 articles load in reasonable time."""

    def __init__(self, out):
        self.out = out
        self.written = 0
        self.rows = {}
        self.columns = {}
        self.counts = {}

    def write(self, text):
        self.out.write(text)
        self.written += len(text.encode("utf-8"))

    def add(self, table, row):
        if table not in self.columns:
            self.columns[table] = list(row)
            self.rows[table] = []
            self.counts[table] = 0
        self.rows[table].append("(" + ",".join(literal(row[c]) for c in self.columns[table]) + ")")
        self.counts[table] += 1
        if len(self.rows[table]) >= INSERT_ROWS:
            self.flush(table)

    def flush(self, table):
        if self.rows.get(table):
            names = ",".join("`%s`" % c for c in self.columns[table])
            self.write("INSERT INTO `%s` (%s) VALUES\n%s;\n" % (table, names, ",\n".join(self.rows[table])))
            self.rows[table] = []

    def finish(self):
        for table in self.rows:
            self.flush(table)


def german_date(day):
    return day.strftime("%d.%m.%Y")


def change_log(rnd, created, changed):
    """The record's change log as the merchandise-management program keeps it."""
    log = german_date(created) + " create by  on #~#"
    if changed > created and rnd.random() < 0.3:
        old = rnd.randint(2, 40)
        log += "\r\n%s change by  on #@#VK1:%d->%d;Langtext;#@@#" % (
            changed.strftime("%d.%m.%Y %H:%M:%S"), old, old + rnd.randint(1, 5))
    return log


def rtf(paragraphs):
    """A long text as the merchandise-management program's rich-text control stores it."""
    def escape(text):
        out = []
        for ch in text:
            code = ord(ch)
            if ch in "\\{}":
                out.append("\\" + ch)
            elif code < 128:
                out.append(ch)
            elif code < 256:
                out.append("\\'%02x" % code)
            else:
                out.append("\\u%d?" % code)
        return "".join(out)

    body = "\\par\r\n".join(escape(p) for p in paragraphs)
    return ("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
            "\\viewkind4\\uc1\\pard\\lang1031\\f0\\fs20 " + body + "\\par\r\n}\r\n")


def ascii_name(name):
    """A name as it appears in e-mail addresses."""
    name = name.lower()
    for plain, ascii in [("ä", "ae"), ("ö", "oe"), ("ü", "ue"), ("ß", "ss"), ("é", "e"), ("'", ""),
                         (" ", "")]:
        name = name.replace(plain, ascii)
    return name


def ean13(number):
    digits = "400%09d" % number
    total = sum(int(d) * (3 if i % 2 else 1) for i, d in enumerate(digits))
    return digits + str((10 - total % 10) % 10)


PICTURES = {
    "Bilder/tee_schwarz.jpg": (60, 30, 20), "Bilder/tee_gruen.jpg": (90, 150, 60),
    "Bilder/tee_frucht.png": (200, 40, 60), "Bilder/kanne_glas.jpg": (180, 210, 230),
    "Bilder/kanne_guss.gif": (40, 40, 45), "Bilder/sieb.png": (190, 190, 190),
    "Bilder/tasse.jpg": (240, 235, 220), "Bilder/gewuerz.jpg": (200, 120, 30),
    "Bilder/geschenk.png": (160, 20, 40), "Bilder/kekse.jpg": (210, 170, 110),
    "Bilder/Grüne Äpfel.JPG": (120, 200, 60), "Bilder/Tee & Co.jpg": (120, 80, 40),
    "Bilder/O'Neill Kanne.png": (30, 80, 160), "Bilder/topf.jpg": (150, 150, 160),
    "Bilder/pfanne.gif": (30, 30, 30), "Bilder/messer.png": (210, 210, 215),
    "Bilder/backform.jpg": (180, 60, 40), "Bilder/gruppe_tee.jpg": (100, 60, 30),
    "Bilder/gruppe_zubehoer.png": (60, 100, 140), "Bilder/gruppe_kochen.gif": (200, 90, 20),
    "Bilder/variante_rot.jpg": (220, 30, 30), "Bilder/variante_gruen.jpg": (30, 160, 60),
    "Bilder/variante_blau.png": (30, 60, 200),
}
MISSING_PICTURE = "Bilder/gibt_es_nicht.jpg"
EXTERNAL_PICTURE = "http://127.0.0.1:8080/bilder/extern.jpg"


def write_data_folder(folder):
    for name, rgb in PICTURES.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(picture(name, rgb))
    # Text files of the Windows program: Windows-1252 with CR LF.
    with open(os.path.join(folder, "Lieferart.TXT"), "wb") as f:
        f.write("DHL Paket\r\nHermes Päckchen\r\nSelbstabholung\r\nSpedition O'Reilly\r\n"
                "UPS Express\r\n\r\n".encode("cp1252"))
    with open(os.path.join(folder, "Artikel_eig_CFG.txt"), "wb") as f:
        f.write("Größe\r\nFarbe\r\nMaterial\r\n".encode("cp1252"))


# Product-group trees: (name, English name, children). Numbers are given in walk order.
TREES = {
    1: [
        ("Tee", "Tea", [
            ("Schwarztee", "Black tea", [("Darjeeling", "", []), ("Assam", "", []), ("Ceylon", "", [])]),
            ("Grüntee", "Green tea", [("Sencha", "", []), ('"Gunpowder"', "", []), ("Matcha", "", [])]),
            ("Früchte- & Kräutertee", "Fruit & herbal tea", [
                ("Kräutertee", "", []), ("Früchtetee „Sommer“", "", []), ("Rooibos", "", [])]),
        ]),
        ("Zubehör", "Accessories", [
            ("Teekannen", "Teapots", [("Glaskannen", "", []), ("Gusseisen", "", []), ("Porzellan", "", [])]),
            ("Teesiebe & Filter", "", []),
            ("Tassen & Becher", "Cups & mugs", []),
        ]),
        ("Gewürze", "Spices", [("Pfeffer", "", []), ("Currys", "", []), ("Salze", "", [])]),
        ("Süßes", "Sweets", [("Gebäck", "", []), ("Großmutter's Kekse", "", []), ("Schokolade", "", [])]),
        ("Schnäppchen \\ Sonderposten", "", []),
    ],
    2: [
        ("Kochen", "Cooking", [
            ("Töpfe", "Pots", []),
            ("Pfannen", "Pans", [("Gusseisen", "", []), ("Edelstahl", "", [])]),
            ('Messer "Profi"', "Knives", []),
        ]),
        ("Backen", "Baking", [("Backformen", "", []), ("Backzubehör", "", [])]),
        ("Tisch & Tafel", "Table", []),
    ],
}
GROUP_PICTURES = ["Bilder/gruppe_tee.jpg", "Bilder/gruppe_zubehoer.png", "Bilder/gruppe_kochen.gif",
                  MISSING_PICTURE, None, None]

PRODUCTS = {
    "Tee": ["Darjeeling First Flush", "Assam Broken", "Ceylon Orange Pekoe", "Earl Grey", "Sencha",
            "Jasmintee", "Pfefferminze", "Kamille", "Früchtezauber", "Rooibos Vanille",
            "Chai Gewürztee", "Lapsang Souchong", "Weißer Tee Pai Mu Tan", "Oolong"],
    "Zubehör": ["Teekanne", "Glaskanne", "Teesieb", "Teefilter", "Teebecher", "Stövchen",
                "Teedose", "Teelöffel", "Kluntje-Zange", "Sanduhr"],
    "Gewürze": ["Pfeffer schwarz", "Kurkuma", "Curry mild", "Zimt Ceylon", "Fleur de Sel",
                "Paprika edelsüß", "Kardamom grün", "Muskatnuss"],
    "Süßes": ["Butterkekse", "Kandis braun", "Zartbitterschokolade", "Teegebäck", "Honig"],
    "Kochen": ["Kochtopf", "Bratpfanne", "Wok", "Kochmesser", "Schneidebrett", "Schöpfkelle"],
    "Backen": ["Springform", "Gugelhupfform", "Teigschaber", "Backpinsel", "Ausstechformen"],
    "Tisch & Tafel": ["Serviette", "Tischdecke", "Kerzenständer", "Brotkorb"],
}
ORIGINS = ["aus Indien", "aus China", "aus Japan", "aus Sri Lanka", "aus Südafrika", "Bio",
           "Premium", "aus Österreich", "für Genießer", "klassisch"]
UNITS = [("100 g", None, None), ("250 g Dose", "100 g", 2.5), ("1 kg", "100 g", 10.0),
         ("Stück", None, None), ("Packung", None, None), ("0,5 l", "1 l", 0.5)]

FIRST_NAMES = ["Anna", "Jürgen", "Sabine", "Björn", "Käthe", "Lukas", "Sören", "Marie",
               "Günther", "Özlem", "Jens", "Hannelore", "Renée", "Ingrid", "Thomas", "Jörg"]
LAST_NAMES = ["Müller", "Schmidt", "Schäfer", "Weiß", "Groß", "O'Brien", "D'Angelo",
              "Müller-Lüdenscheidt", "Köhler", "Jäger", "Bäcker", "Fuchs", "Hoffmann", "Öztürk",
              "Schröder", "Krüger", "Meier", "Huber"]
FIRMS = ['Gasthaus "Zur Linde"', "Teestube Süderelbe GmbH", "Meier\\Schulze GbR",
         "Café Hinz & Kunz", "Bäckerei Groß KG", "O'Hara's Pub", "Hotel Österreichischer Hof",
         "Feinkost Jäger e. K."]
STREETS = ["Hauptstraße", "Bahnhofstraße", "Schloßallee", "Am Mühlbach", "Königsweg",
           "Lindenstraße", "Rue de l'Église", "Ölmühlenweg"]
TOWNS = [("28195", "Bremen", "Deutschland"), ("80331", "München", "Deutschland"),
         ("50667", "Köln", "Deutschland"), ("1010", "Wien", "Österreich"),
         ("8001", "Zürich", "Schweiz"), ("01067", "Dresden", "Deutschland"),
         ("20095", "Hamburg", "Deutschland"), ("97070", "Würzburg", "Deutschland")]


class Demo:
    def __init__(self, sql, rnd, articles, folder, faults=True):
        self.sql = sql
        self.rnd = rnd
        self.articles = articles
        self.faults = faults
        self.folder = folder
        self.groups = {1: [], 2: []}      # (number, top-level name, leaf, in the shop)
        self.group_numbers = {}           # (client, name) -> number
        self.customers = {1: [], 2: []}
        self.suppliers = {1: [], 2: []}
        self.payments = {1: [], 2: []}
        self.address_groups = {1: [], 2: []}
        self.article_numbers = {1: [], 2: []}
        self.warehouses = {1: [1, 2], 2: [3]}

    def moment(self, days=900):
        """A change time in the past: most long ago, a fifth within the last month."""
        span = 30 if self.rnd.random() < 0.2 else days
        return TODAY - datetime.timedelta(days=self.rnd.randint(0, span),
                                          seconds=self.rnd.randint(0, 86399))

    def run(self):
        self.clients()
        self.taxes()
        self.payment_types()
        self.address_groups_and_discounts()
        self.product_groups()
        self.addresses()
        self.article_data()
        self.special_prices()
        self.sql.finish()

    def clients(self):
        self.sql.add("Mandant", {
            "Mandant": 1, "Firma1": "Teehaus Müller & Söhne GmbH", "Firma2": "Tee · Gewürze · Zubehör",
            "Firma3": None, "Name": "Müller", "Strasse": "Hafenstraße 12", "Plz": "28195",
            "Ort": "Bremen", "Land": "Deutschland", "Telefon": "0421 123456", "UStID": "DE811234567",
            "Update": TODAY, "QVT_dummy": None,
            "Zusatz2": "E_VK1_Netto=0\r\nE_VK2_Netto=1\r\nE_VK3_Netto=0\r\nE_VK4_Netto=1\r\n"
                       "E_VK5_Netto=0\r\nHauptwaehrung=EUR\r\nEuro=EUR\r\nEuroumstell=1\r\n",
            "QVT_CHANGE_LOG": "01.02.2009 create by  on #~#"})
        # The second client's first name line is blank: lists show "Firma2".
        self.sql.add("Mandant", {
            "Mandant": 2, "Firma1": "", "Firma2": "O'Connor's \"Küchenwelt\" KG",
            "Firma3": "Kochen\\Backen\\Genießen", "Name": "O'Connor", "Strasse": "Königsallee 1",
            "Plz": "40212", "Ort": "Düsseldorf", "Land": "Deutschland", "Telefon": "0211 987654",
            "UStID": None, "Update": TODAY, "QVT_dummy": None,
            "Zusatz2": "E_VK1_Netto=1\r\nE_VK2_Netto=1\r\nHauptwaehrung=DM\r\nEuro=EUR\r\nEuroumstell=1\r\n",
            "QVT_CHANGE_LOG": "15.03.2012 create by  on #~#"})
        for number, client, name in [(1, 1, "Hauptlager Bremen"), (2, 1, "Außenlager Süd"),
                                     (3, 2, 'Lager "Ost"')]:
            self.sql.add("Lagerort", {"Lagerort": number, "Art": None, "Mandant": client, "Lager": name,
                                      "Strasse": None, "Ort": None, "Update": TODAY, "QVT_dummy": None,
                                      "QVT_CHANGE_LOG": None})

    def taxes(self):
        for number, name, date, before, after, new_date, new_rate in [
                (0, "steuerfrei", datetime.date(2007, 1, 1), 0.0, 0.0, None, None),
                (1, "voller Satz", datetime.date(2007, 1, 1), 16.0, 19.0, None, None),
                (2, "ermäßigter Satz", datetime.date(1983, 7, 1), 6.5, 7.0, None, None),
                (3, "voller Satz, Änderung angekündigt", datetime.date(2007, 1, 1), 16.0, 19.0,
                 datetime.date(2031, 1, 1), 21.0)]:
            self.sql.add("MWST", {"Nummer": number, "Bezeichnung": name, "Datum": date, "MwST": before,
                                  "NMwST": after, "NEU_Datum": new_date, "NEU_MWST": new_rate,
                                  "Update": TODAY, "QVT_dummy": None, "QVT_CHANGE_LOG": None})

    def payment_types(self):
        number = 0
        for client, entries in [
                (1, [("Vorkasse", 3.0, 0, 0), ("Rechnung", 0.0, 14, 0), ("Lastschrift", 2.0, 0, 1),
                     ("Nachnahme", 0.0, 0, 0), ("Kreditkarte", 0.0, 0, 0),
                     ("Rechnung 30 Tage netto", 0.0, 30, 0)]),
                (2, [("Vorkasse", 2.0, 0, 0), ('Bar bei "Abholung"', 0.0, 0, 0), ("Rechnung", 0.0, 10, 0),
                     ("   ", 0.0, 0, 0)])]:
            for art, discount, days, bank in entries:
                number += 1
                self.payments[client].append(number)
                self.sql.add("Zahlart", {
                    "Zahlungsart": number, "Mandant": client, "Art": art, "Skonto": discount,
                    "Skontotage": 8 if discount else None, "Nettotage": days or None, "Umst": 1,
                    "Kreditkarte": art == "Kreditkarte", "Bankdaten": bool(bank),
                    "FreiWert1": None, "FreiWert2": None, "FreiText1": None, "Land": None,
                    "Update": self.moment(), "QVT_dummy": None,
                    "Bemerkung": rtf(["Zahlung per %s." % art.strip(), "Bitte Kundennummer angeben!"])
                    if number % 2 else "Zahlbar ohne Abzug.",
                    "QVT_CHANGE_LOG": None})

    def address_groups_and_discounts(self):
        for number, (name, rate) in enumerate([("kein Rabatt", 0.0), ("Stammkunde 5 %", 5.0),
                                               ("Händler 10 %", 10.0), ("Großhandel 15 %", 15.0),
                                               ("Mitarbeiter 20 %", 20.0)], start=1):
            self.sql.add("Rabatt2", {"Nummer": number, "Bezeichnung": name, "Rabatt": rate,
                                     "Update": TODAY, "QVT_dummy": None, "QVT_CHANGE_LOG": None})
        number = 0
        for client, names in [(1, [("Stammkunden", 5.0), ("Wiederverkäufer", 10.0),
                                   ("Gastronomie & Hotels", 7.5)]),
                              (2, [("Privatkunden", 0.0), ("Köche' Club", 12.5)])]:
            for name, rate in names:
                number += 1
                self.address_groups[client].append(number)
                self.sql.add("AdrArt", {"Art": number, "Mandant": client, "Bezeichnung": name,
                                        "Rabatt": rate, "Preisgruppe": 1 + number % 3,
                                        "Update": self.moment(), "QVT_dummy": None,
                                        "QVT_CHANGE_LOG": None})

    def group_row(self, number, client, parent, name, english, **extra):
        rnd = self.rnd
        created = self.moment(2000)
        row = {
            "Warengruppe": number, "Nummer": number, "Art": None, "Mandant": client, "Anhang": parent,
            "Bezeichnung": name, "Bezeichnung2": english or None,
            "Bezeichnung3": (name + " (fr)") if english else None, "Bezeichnung4": None,
            "Bezeichnung5": None, "Bezeichnung_Intern": None,
            "Bild": GROUP_PICTURES[number % len(GROUP_PICTURES)],
            "Bild_gross": GROUP_PICTURES[(number + 1) % len(GROUP_PICTURES)],
            "Layout": rnd.choice([None, 0, 1, 2]), "Link1": None, "Link2": None,
            "WG_Nummer": str(100 + number), "Internet": False, "Zubehoer": None, "Update": created,
            "QVT_dummy": None,
            "Beschreibung": rtf(["Unsere Auswahl: " + name, "Alles rund um „%s“." % name])
            if number % 3 else "Schöne Auswahl an " + name + ".\r\nFür Kenner & Genießer.",
            "Beschreibung2": ("All about " + english) if english else None,
            "Beschreibung3": None, "Beschreibung4": None, "Beschreibung5": None,
            "QVT_CHANGE_LOG": change_log(rnd, created, created),
        }
        if number % 4 == 0:
            row["Link1"] = "https://www.example.org/warengruppe/%d" % number
        row.update(extra)
        return row

    def product_groups(self):
        number = 0
        for client in (1, 2):
            def walk(nodes, parent, top, depth):
                nonlocal number
                for name, english, children in nodes:
                    number += 1
                    mine = number
                    extra = {}
                    if depth == 0 and name == "Tee":
                        extra["Bezeichnung_Intern"] = "Tee"
                    self.sql.add("Warengruppe", self.group_row(mine, client, parent, name, english, **extra))
                    self.groups[client].append((mine, top or name, not children, True))
                    self.group_numbers[(client, name)] = mine
                    walk(children, mine, top or name, depth + 1)

            walk(TREES[client], 0, None, 0)
        # Groups that put the tree building to the test.
        first = {c: self.groups[c][0][0] for c in (1, 2)}
        specials = [
            # Not shown in the shop, but still a node of the tree.
            (1, 0, "Geschenke", {"Internet": True}, ("Geschenke", True, False)),
            # Not a shop group at all.
            (1, 0, "Versandkosten", {"Art": 1}, None),
            # Parent missing: an orphan at the top level.
            (1, 9999, "Restposten", {}, ("Restposten", True, True)),
            # Parent in the other client: top level too.
            (2, first[1], "Teezubehör (Fremdgruppe)", {}, ("Kochen", True, True)),
        ]
        for client, parent, name, extra, listed in specials:
            number += 1
            self.sql.add("Warengruppe", self.group_row(number, client, parent, name, "", **extra))
            if listed:
                top, leaf, shop = listed
                self.groups[client].append((number, top, leaf, shop))
        # Two groups that are each other's parent, and a child of the pair.
        a, b, c = number + 1, number + 2, number + 3
        number += 3
        for mine, parent, name in [(a, b, "Aktion Frühling"), (b, a, "Aktion Sommer"),
                                   (c, a, "Aktion \"Mai\"")]:
            self.sql.add("Warengruppe", self.group_row(mine, 1, parent, name, ""))
            self.groups[1].append((mine, "Tee", True, True))
        # A group of accessories for every article of the group.
        self.sql.add("Warengruppe", self.group_row(
            number + 1, 1, 0, "Teeservice", "", Zubehoer="#ArtikelNr:T-00002;T-00003;T-99999"))
        self.groups[1].append((number + 1, "Zubehör", True, True))
        self.missing_group = 8888

    def addresses(self):
        rnd = self.rnd
        total = max(60, self.articles // 4)
        key = 0
        shared_mail = None
        for client in (1, 2):
            count = total * 7 // 10 if client == 1 else total - total * 7 // 10
            numbers = {0: 10000, 1: 70000, 2: 50000}
            for i in range(count):
                key += 1
                kind = 0 if i % 10 < 7 else (1 if i % 10 == 7 else 2)
                # The first addresses cover every kind even in the smallest data.
                if i < 3:
                    kind = i
                numbers[kind] += 1
                first = rnd.choice(FIRST_NAMES)
                last = rnd.choice(LAST_NAMES)
                firm = rnd.choice(FIRMS) if kind == 1 or i % 6 == 0 else None
                plz, town, country = rnd.choice(TOWNS)
                mail = "%s.%s%d@example.%s" % (ascii_name(first), ascii_name(last), key,
                                                rnd.choice(["com", "org", "net"]))
                number = ("K" if kind == 0 else "L" if kind == 1 else "I") + str(numbers[kind])
                if client == 2:
                    number = "2-" + number
                if i % 23 == 5:
                    number = None  # only the e-mail identifies it
                if i % 29 == 7:
                    number = None
                    mail = None  # neither number nor e-mail
                if client == 1 and i == 9:
                    shared_mail = mail
                if client == 2 and i == 9 and shared_mail:
                    mail = shared_mail  # same e-mail at another client company
                created = self.moment(3000)
                changed = max(created, self.moment())
                row = {
                    "Adresse": key, "Art": kind, "Mandant": client, "Nummer": number,
                    "Suchbegriff": (firm or last).upper()[:60],
                    "Anrede": "Firma" if firm else rnd.choice(["Herr", "Frau", "Familie"]),
                    "Firma": firm, "Name": last, "Vorname": first,
                    "Strasse": "%s %d" % (rnd.choice(STREETS), rnd.randint(1, 120)),
                    "Plz": plz, "Ort": town, "Land": country,
                    "Telefon": "0%d %d" % (rnd.randint(30, 989), rnd.randint(100000, 9999999)),
                    "Telefax": None if i % 3 else "0%d %d-9" % (rnd.randint(30, 989), rnd.randint(1000, 99999)),
                    "E-Mail": mail,
                    "Internet": "https://www.example.org/~%d" % key if i % 7 == 0 else None,
                    "Zahlungskondition": rnd.choice(self.payments[client] + [None]),
                    "Rabatt": rnd.choice([None, 1, 2, 3, 4, 5]),
                    "passwort": "geheim%d" % key if i % 4 == 0 else None,
                    "Onlinenot": i % 17 == 11, "Online": i % 19 == 13,
                    "Selekt": 1 if i % 13 == 0 else None,
                    "Rechnungsanschrift": key - 1 if i % 31 == 30 else None,
                    "Steuer": 1, "VK": 1 + i % 3, "Waehrung": "EUR",
                    "UStID": "DE%09d" % (100000000 + key) if firm else None,
                    "Geburtstag": datetime.date(1950 + i % 50, 1 + i % 12, 1 + i % 28) if i % 5 == 0 else None,
                    "Erster_Kontakt": created, "Update": changed, "QVT_dummy": None,
                    "Lieferanschrift": "%s %s\r\nLieferung über den Hof\r\n%s %s" % (first, last, plz, town)
                    if i % 8 == 0 else None,
                    "Bemerkung": rtf(["Kunde seit %d." % created.year, "Liefert nur „vormittags“."])
                    if i % 9 == 0 else None,
                    "QVT_CHANGE_LOG": change_log(rnd, created, changed),
                }
                self.sql.add("Adressen", row)
                if kind == 0:
                    self.customers[client].append(key)
                elif kind == 1:
                    self.suppliers[client].append(key)
                if kind == 0 and i % 5 == 0:
                    self.sql.add("AdrArtVer", {
                        "Zaehler": None, "Adresse": key, "Art": rnd.choice(self.address_groups[client]), "Mandant": client,
                        "Update": changed, "QVT_dummy": None, "QVT_CHANGE_LOG": None})

    def article_name(self, top, number):
        rnd = self.rnd
        product = rnd.choice(PRODUCTS.get(top, PRODUCTS["Zubehör"]))
        name = "%s %s" % (product, rnd.choice(ORIGINS))
        # The characters that break careless quoting.
        if number % 7 == 3:
            name = "Großmutter's " + name
        elif number % 11 == 4:
            name = '%s "Classic"' % name
        elif number % 13 == 6:
            name = "%s 1\\2 Pfund" % product
        return name[:80]

    def long_text(self, name, number):
        kind = number % 20
        if kind < 12:
            return rtf(["%s – feine Qualität." % name, "Zubereitung: 1 Teelöffel je Tasse, 3–5 Min. "
                        "ziehen lassen.", "Größe: ½ Pfund, Preis in €, \"Hinweis\": kühl & trocken lagern.",
                        "Pfad C:\\Tee\\%d" % number])
        if kind < 17:
            return ("%s.\r\nFür Genießer & Kenner.\r\nDer \"Klassiker\" aus Omas Küche.\r\n"
                    "<HTML><b>Neu im Sortiment!</b></HTML> Jetzt probieren." % name)
        return None

    def article_data(self):
        rnd = self.rnd
        n_first = (self.articles * 7 + 9) // 10
        variant_id = 0
        staffel = 0
        supplier_row = 0
        stock_row = 0
        counters = {1: 0, 2: 0}
        for index in range(self.articles):
            key = index + 1
            client = 1 if index < n_first else 2
            counters[client] += 1
            number = counters[client]
            prefix = "T" if client == 1 else "K"
            artikelnummer = "%s-%05d" % (prefix, number)
            self.article_numbers[client].append(artikelnummer)
            group, top, leaf, shop = rnd.choice(self.groups[client])
            if number % 59 == 17:
                group = self.missing_group
            unit, base_unit, base_factor = UNITS[number % len(UNITS)]
            price = round(rnd.uniform(1.5, 149.0), 2)
            name = self.article_name(top, number)
            created = self.moment(3000)
            changed = max(created, self.moment())
            food = top in ("Tee", "Gewürze", "Süßes")
            tax = 2 if food else 1
            if number % 31 == 0:
                tax = 3
            if self.faults and number % 101 == 50:
                tax = 9  # no such VAT row
            picture_names = list(PICTURES)
            further = None
            if number % 12 == 1:
                others = rnd.sample([g[0] for g in self.groups[client]], 2)
                further = rnd.choice(["%d;%d", "%d,%d", "%d, %d"]) % tuple(others)
            elif number % 12 == 7:
                further = "%d;%d;0;x" % (self.groups[client][0][0], self.groups[client][1][0])
            accessories = None
            if number % 15 == 2 and number > 3:
                own = self.article_numbers[client]
                accessories = "#ArtikelNr:" + ";".join(own[-3:-1]) + ";X-00000"
            elif number % 15 == 9:
                accessories = "Passend dazu: Teesieb und Stövchen"
            row = {
                "Artikel": key, "Art": 1 if number % 53 == 0 else 0, "Mandant": client,
                "Artikelnummer": None if number % 97 == 40 else artikelnummer,
                "Suchbegriff": name.upper()[:60], "Bezeichnung": name,
                "Bezeichnung2": name + " (EN)" if number % 4 == 0 else None,
                "Bezeichnung3": None, "Bezeichnung4": None, "Bezeichnung5": None,
                "Einheit": unit, "Warengruppe": group, "Warengruppen": further,
                "Internet": number % 9 != 5, "Lieferbar": number % 23 != 0,
                "Katalog": number % 33 == 1, "PreiseNetto": number % 7 == 0,
                "Rabattfähig": number % 5 != 0, "Umsatzsteuer": tax,
                "VK1": price, "VK2": round(price * 0.95, 2), "VK3": round(price * 0.9, 2),
                "VK4": round(price * 0.85, 2) if number % 2 else None, "VK5": None,
                "VK6": None, "VK7": None, "VK8": None, "VK9": round(price * 0.5, 2) if number % 10 == 0 else None,
                "EK": round(price * 0.45, 2), "Bestand": float(rnd.randint(0, 400)),
                "Mindestbestand": float(rnd.choice([0, 5, 10, 20])), "Inventur": float(rnd.randint(0, 400)),
                "Grundpreiseinheit": base_unit, "Grundpreisfaktor": base_factor,
                "Gewicht": round(rnd.uniform(0.05, 4.0), 3), "EAN": ean13(key),
                "Hersteller": rnd.choice(["Teekontor", "Kanne & Co.", "Gewürzhaus Schäfer", None]),
                "Zusatzfeld01": "Herkunft: " + rnd.choice(["Indien", "China", "Japan", "Deutschland"]),
                "Zusatzfeld02": "Ernte %d" % (2018 + number % 6) if food else None,
                "Zusatzfeld03": None, "Zusatzfeld04": None, "Zusatzfeld05": "Öko-Kontrollstelle DE-ÖKO-001"
                if number % 3 == 0 else None,
                "Zusatzfeld06": None, "Zusatzfeld07": None, "Zusatzfeld08": None, "Zusatzfeld09": None,
                "Zusatzfeld10": "Lagerplatz 3\\4" if number % 8 == 0 else None,
                "bild1": picture_names[number % len(picture_names)] if number % 6 else None,
                "bild2": picture_names[(number + 3) % len(picture_names)] if number % 4 else None,
                "bild3": MISSING_PICTURE if number % 19 == 0 else None,
                "bild4": EXTERNAL_PICTURE if number % 25 == 0 else None,
                "Bild_klein": os.path.join(self.folder, picture_names[number % len(picture_names)])
                if number % 10 == 3 else None,
                "Selekt": 1 if number % 14 == 0 else None, "Angelegt": created.date(),
                "Update": changed, "QVT_dummy": None, "Zusatz3": accessories,
                "Langtext": self.long_text(name, number),
                "QVT_CHANGE_LOG": change_log(rnd, created, changed),
            }
            self.sql.add("Artikel", row)

            for warehouse in self.warehouses[client]:
                stock_row += 1
                self.sql.add("Lagerb", {"Zaehler": stock_row, "Artikel": key, "Lager": warehouse,
                                        "WARE1": None, "Bestand": float(rnd.randint(0, 200)),
                                        "Mandant": client, "Update": changed, "QVT_dummy": None,
                                        "QVT_CHANGE_LOG": None})
            if self.suppliers[client]:
                supplier_row += 1
                self.sql.add("Artikel_Lieferrant", {
                    "Zaehler": supplier_row, "Artikel": key, "Lieferant": rnd.choice(self.suppliers[client]),
                    "Mandant": client, "Bestellnummer": "B-%06d" % key, "EK": row["EK"],
                    "Lieferzeit": rnd.choice([2, 5, 14]), "Update": changed, "QVT_dummy": None,
                    "QVT_CHANGE_LOG": None})
            if number % 5 == 1:
                for level, steps in [(0, [(10.0, 0.95), (50.0, 0.9)]), (1, [(10.0, 0.9)]),
                                     (2, [(2.5, 0.97), (5.0, 0.93)])]:
                    for quantity, factor in steps:
                        staffel += 1
                        self.sql.add("VK_Staffel", {
                            "Zaehler": staffel, "Artikel": key, "Preisstufe": level, "Menge": quantity,
                            "Preis": round(price * factor, 2), "Mandant": client, "Update": changed,
                            "QVT_dummy": None, "QVT_CHANGE_LOG": None})
            if number % 9 == 4:
                variant_id = self.variants(key, client, number, price, changed, variant_id)
                stock_row = self.variant_stock(key, client, changed, stock_row)
            if number % 27 == 4:
                self.sql.add("Artikel_Var", {"ID": key, "Artikel": key, "Warengruppe": None,
                                             "Mandant": client, "Update": changed, "QVT_dummy": None,
                                             "CFG": "Größe\r\nFarbe\r\nMaterial \"Premium\"\r\n",
                                             "QVT_CHANGE_LOG": None})
        # Variant configuration of a whole product group.
        teapots = self.group_numbers[(1, "Teekannen")]
        self.sql.add("Artikel_Var", {"ID": self.articles + 1, "Artikel": None, "Warengruppe": teapots,
                                     "Mandant": 1, "Update": TODAY, "QVT_dummy": None,
                                     "CFG": "Inhalt\r\nFarbe\r\n", "QVT_CHANGE_LOG": None})
        for client in (1, 2):
            for level, (group, _, _, _) in enumerate(self.groups[client][:4], start=1):
                self.sql.add("Rabattmatrix", {"Zaehler": None, "Mandant": client, "Rabattgruppe": level,
                                              "Warengruppe": group, "Rabatt": 2.5 * level,
                                              "Update": TODAY, "QVT_dummy": None, "QVT_CHANGE_LOG": None})

    def variants(self, key, client, number, price, changed, variant_id):
        rnd = self.rnd
        self.pending_variants = []
        sizes = ["0,3 l", "0,5 l", "1,0 l"]
        colours = ["rot", "grün", "naturweiß", 'schwarz "matt"', "Kirsch'rot"]
        only_second_and_fourth = number % 2 == 0
        for size in sizes[: 1 + number % 3]:
            for colour in colours[: 2 + number % 3]:
                variant_id += 1
                self.pending_variants.append(variant_id)
                pictures = ["Bilder/variante_rot.jpg", "Bilder/variante_gruen.jpg", "Bilder/variante_blau.png"]
                self.sql.add("Artikel_Eig", {
                    "id": variant_id, "artikel": key, "ean": ean13(500000 + variant_id),
                    "eigen1": None if only_second_and_fourth else size,
                    "eigen2": colour,
                    "eigen3": None,
                    "eigen4": size if only_second_and_fourth else None,
                    "eigen5": None,
                    "bestand": float(rnd.randint(0, 50)),
                    "vk": round(price + (1.5 if size != sizes[0] else 0.0), 2),
                    "Aufpreise": size != sizes[0],
                    "Bild1": pictures[variant_id % 3], "Bild2": pictures[(variant_id + 1) % 3]
                    if variant_id % 2 else None,
                    "Bild3": MISSING_PICTURE if variant_id % 7 == 0 else None,
                    "Bild4": None, "Bild5": None, "Bild6": None, "Bild7": None, "Bild8": None,
                    "Bild9": None, "Bild10": None, "Update": changed, "QVT_dummy": None,
                    "QVT_CHANGE_LOG": None})
        return variant_id

    def variant_stock(self, key, client, changed, stock_row):
        for variant in self.pending_variants:
            for warehouse in self.warehouses[client]:
                stock_row += 1
                self.sql.add("Lagerb", {"Zaehler": stock_row, "Artikel": key, "Lager": warehouse,
                                        "WARE1": variant, "Bestand": float(self.rnd.randint(0, 30)),
                                        "Mandant": client, "Update": changed, "QVT_dummy": None,
                                        "QVT_CHANGE_LOG": None})
        return stock_row

    def special_prices(self):
        rnd = self.rnd
        n_first = (self.articles * 7 + 9) // 10
        keys = {1: list(range(1, n_first + 1)), 2: list(range(n_first + 1, self.articles + 1))}
        for client in (1, 2):
            other = 2 if client == 1 else 1
            if not keys[client] or not self.customers[client]:
                continue
            for i in range(max(12, self.articles // 40)):
                customer = rnd.choice(self.customers[client])
                article = rnd.choice(keys[client])
                group = rnd.choice(self.groups[client])[0]
                kind = i % 6
                row = {"Zaehler": None, "Mandant": client, "Adresse": customer, "Art": 0,
                       "Artikel": article, "Warengruppe": 0, "Menge": 1.0,
                       "Preis": round(rnd.uniform(1.0, 90.0), 2), "Rabatt": 0.0,
                       "Update": self.moment(), "QVT_dummy": None, "QVT_CHANGE_LOG": None}
                if kind == 1:  # discount on a product group, no price
                    row.update(Artikel=0, Warengruppe=group, Menge=0.0, Preis=-1.0, Rabatt=5.0)
                elif kind == 2:  # an address group's price from a quantity on
                    row.update(Adresse=0, Art=rnd.choice(self.address_groups[client]), Menge=10.0)
                elif kind == 3:  # neither price nor discount
                    row.update(Preis=-1.0, Rabatt=0.0)
                elif kind == 4 and self.customers[other]:  # a customer of the other client
                    row.update(Adresse=rnd.choice(self.customers[other]), Menge=2.5)
                elif kind == 5:  # an address that does not exist
                    row.update(Adresse=999999)
                self.sql.add("Rabatt", row)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--articles", type=int, default=300, help="number of articles (default 300)")
    parser.add_argument("--data-folder", required=True, help="folder for pictures and text files")
    parser.add_argument("--seed", type=int, default=4711)
    parser.add_argument("--clean", action="store_true",
                        help="leave out the rows the program must report as data errors")
    args = parser.parse_args()
    if args.articles < 1:
        parser.error("--articles must be at least 1")
    folder = os.path.join(os.path.abspath(args.data_folder), "")
    write_data_folder(folder)
    out = sys.stdout
    sql = SqlWriter(out)
    sql.write("SET NAMES utf8mb4;\nSET unique_checks=0;\nSET autocommit=0;\n")
    Demo(sql, random.Random(args.seed), args.articles, folder, faults=not args.clean).run()
    sql.write("COMMIT;\n")
    out.flush()
    counts = ", ".join("%s %d" % item for item in sorted(sql.counts.items()))
    print("demo: %.1f MB of SQL; %s" % (sql.written / 1e6, counts), file=sys.stderr)


if __name__ == "__main__":
    main()
