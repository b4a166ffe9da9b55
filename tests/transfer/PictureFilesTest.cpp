/*
 * Checks the picture handling of the catalogue transfer against real files in a fresh harness's
 * program folder. deletePictures runs for several picture-folder settings, and the whole tree
 * below the folder is compared before and after, including read-only files, empty folders and
 * links that lead outside. CopyPictureFile is checked for overwriting, folder targets, missing
 * sources, links and copying onto itself. PictureReference is given names in many forms, and each
 * answer, the growth of PictureList and the warning it logs are checked. Touch and WriteBytesTo
 * build the files, and Tree takes the snapshots.
 */
#include "TransferTestSupport.h"

#include "transfer/catalogue/PictureFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

// Parent folders are made first so that nested paths like "sub/deep/c.png" need one call. An
// ASSERT in a void helper returns only from the helper, and the calling test goes on.
void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

// Every file and folder below root, relative, sorted; links marked with "@".
QStringList Tree(const QString& root) {
    QStringList out;
    // Hidden and system entries are included so nothing escapes the comparison. Without
    // QDirIterator::FollowSymlinks, a linked folder is listed but not entered, so "linkdir@"
    // appears without its target's files.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Paths relative to root make two snapshots comparable, and the "@" shows a link that
        // turned into a plain file or folder as a difference.
        out.append(QDir(root).relativeFilePath(info.filePath()) + (info.isSymLink() ? "@" : ""));
    }
    // Sorting removes the iterator's unspecified order from the comparison.
    out.sort();
    return out;
}

} // namespace

TEST(PictureDelete, OnlyInsideAPictureFolder) {
    const struct {
        const char* name;
        const char* pictureDir; // relative to the program folder; "" stays blank
        QStringList picturesLeft;
    } cases[] = {
        {"picture folder: only the kept names stay", "shop/abilder/", {"Index.HTML", "alt.gif"}},
        {"blank: the shop's abilder folder", "", {"Index.HTML", "alt.gif"}},
        {"a folder without abild is never emptied", "shop/bilder/", {}},
        {"a path that only passes through abilder", "shop/abilder/../bilder/", {}},
    };
    // Each case gets its own RunHarness, so files from one case never reach the next.
    for (const auto& c : cases) {
        RunHarness h;
        const QString root = h.ctx.folders.ProgramDir;
        // A blank setting still needs files to delete, so they go into shop/abilder/, the folder
        // the blank case expects to be used.
        const QString folder =
            root + (QString(c.pictureDir).isEmpty() ? "shop/abilder/" : QString(c.pictureDir));
        for (const char* file :
             {"alt.gif", "a.jpg", "Index.HTML", "sub/b.jpg", "sub/deep/c.png", "sub/alt.jpg"})
            Touch(folder + file);
        QDir().mkpath(folder + "leer");
        // Although a.jpg is read-only, the kept-cases lists do not contain it, so it must be
        // removed anyway.
        QFile::setPermissions(folder + "a.jpg", QFileDevice::ReadOwner);
        // Links to things outside the folder: the links may go, their targets never.
        Touch(root + "outside/keep.jpg");
        Touch(root + "outside/dir/keep2.jpg");
        QFile::link(root + "outside/keep.jpg", folder + "link.jpg");
        QFile::link(root + "outside/dir", folder + "linkdir");
        const QStringList before = Tree(folder);
        // PictureList is filled so the test can show that it is cleared in every case, even when
        // nothing is deleted.
        h.ctx.PictureList = {"x.jpg"};
        h.ctx.folders.PictureDir = c.pictureDir;
        // The blank case passes a single space rather than an empty string, and it expects the
        // same result as the explicit shop/abilder/ case.
        if (QString(c.pictureDir).isEmpty())
            h.ctx.folders.PictureDir = " ";
        else
            h.ctx.folders.PictureDir = root + c.pictureDir;

        EXPECT_TRUE(h.run.deletePictures()) << c.name;
        EXPECT_TRUE(h.ctx.PictureList.isEmpty()) << c.name;
        const QStringList after = Tree(folder);
        // Where nothing may go, the tree must match the earlier snapshot exactly. Otherwise
        // Index.HTML, alt.gif and sub/alt.jpg survive, while a.jpg, sub/b.jpg, sub/deep, the empty
        // "leer" and both links go.
        if (c.picturesLeft.isEmpty())
            EXPECT_EQ(after, before) << c.name;
        else
            // The sub-folder "sub" held kept "alt.jpg", so it stays with it.
            EXPECT_EQ(after, QStringList(c.picturesLeft) << "sub"
                                                         << "sub/alt.jpg")
                << c.name;
        // The targets of link.jpg and linkdir stay whole in every case, even where the links
        // themselves are deleted.
        EXPECT_EQ(Tree(root + "outside"), (QStringList{"dir", "dir/keep2.jpg", "keep.jpg"}))
            << c.name;
    }
}

// When the picture folder path is itself a link, deletePictures still reports success but leaves
// the linked folder's files untouched.
TEST(PictureDelete, AFolderThatIsALinkIsLeftAlone) {
    RunHarness h;
    const QString root = h.ctx.folders.ProgramDir;
    Touch(root + "elsewhere/a.jpg");
    QDir().mkpath(root + "shop");
    ASSERT_TRUE(QFile::link(root + "elsewhere", root + "shop/abilder"));
    h.ctx.folders.PictureDir = root + "shop/abilder/";
    EXPECT_TRUE(h.run.deletePictures());
    EXPECT_EQ(Tree(root + "elsewhere"), QStringList{"a.jpg"});
}

TEST(PictureDelete, CopyReplacesFilesButNotFoldersOrLinkTargets) {
    RunHarness h;
    const QString root = h.ctx.folders.ProgramDir;
    Touch(root + "src.jpg");
    Touch(root + "target/outside.jpg");
    QDir().mkpath(root + "pics/ordner.jpg");
    QFile::link(root + "target/outside.jpg", root + "pics/link.jpg");
    // The first call creates the file, and the second must replace the existing one.
    EXPECT_TRUE(CopyPictureFile(root + "src.jpg", root + "pics/neu.jpg"));
    EXPECT_TRUE(CopyPictureFile(root + "src.jpg", root + "pics/neu.jpg"));
    // A folder with a picture name is refused rather than overwritten.
    EXPECT_FALSE(CopyPictureFile(root + "src.jpg", root + "pics/ordner.jpg"));
    EXPECT_FALSE(CopyPictureFile(root + "fehlt.jpg", root + "pics/x.jpg"));
    // Copying onto a link replaces the link with a plain file, and the link's former target stays.
    EXPECT_TRUE(CopyPictureFile(root + "src.jpg", root + "pics/link.jpg"));
    EXPECT_FALSE(QFileInfo(root + "pics/link.jpg").isSymLink());
    EXPECT_TRUE(QFileInfo(root + "target/outside.jpg").exists());
}

namespace {

const QByteArray kJpeg("\xFF\xD8\xFF\xE0jpeg");
const QByteArray kPng("\x89PNG\r\n\x1A\nrest");

void WriteBytesTo(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

} // namespace

// Local pictures are accepted from the program folder's picture places, the data folder and the
// Bild_Ordner list in ShopMod.ini. A nonexistent entry in that list is tolerated.
TEST(PictureReference, OnlyPicturesOfTheMerchantsFoldersArePublished) {
    RunHarness h;
    QTemporaryDir outside;
    QTemporaryDir configured;
    const QString root = h.ctx.folders.ProgramDir;
    h.ctx.folders.PictureDir = root + "shop/abilder/";
    h.ctx.client.DataFolder = root + "daten/";
    WriteBytesTo(root + "ShopMod.ini",
                 "[Allgemeine_Einstellung]\r\nSQL_Pass=geheim\r\nBild_Ordner=" +
                     configured.path().toUtf8() + "/;/gibt/es/nicht\r\n");
    WriteBytesTo(h.ctx.registry.filePath(), "[Software]\r\nx=y\r\n");
    WriteBytesTo(root + "bilder/rot.jpg", kJpeg);
    WriteBytesTo(root + "daten/blau.png", kPng);
    WriteBytesTo(root + "daten/neu/gruen.png", kPng);
    WriteBytesTo(root + "vorlagen/gelb.JPEG", kJpeg);
    WriteBytesTo(root + "bilder/text.jpg", "kein Bild");
    // The refusal of falsch.png shows that the content must fit the extension, not just be some
    // picture.
    WriteBytesTo(root + "bilder/falsch.png", kJpeg);
    WriteBytesTo(root + "shop/config/logo.png", kPng);
    WriteBytesTo(outside.filePath("geheim.jpg"), kJpeg);
    WriteBytesTo(configured.filePath("eigen.gif"), "GIF89a...");
    // The two links test that a name is judged by where it leads: verweis.jpg leads outside and
    // ini.png to a program file.
    QFile::link(outside.filePath("geheim.jpg"), root + "bilder/verweis.jpg");
    QFile::link(root + "ShopMod.ini", root + "bilder/ini.png");

    // In the expected references, the folder part is dropped and the extension comes out in lower
    // case: daten/neu/gruen.png becomes abilder/gruen.png, and gelb.JPEG becomes
    // abilder/gelb.jpeg.
    const struct {
        QString name;      // as the data names it
        QString reference; // empty: refused or missing
        const char* refusal;
    } cases[] = {
        {"bilder/rot.jpg", "abilder/rot.jpg", nullptr},
        {"blau.png", "abilder/blau.png", nullptr}, // found in the data folder
        {root + "daten/neu/gruen.png", "abilder/gruen.png", nullptr},
        {"gelb.JPEG", "abilder/gelb.jpeg", nullptr}, // found in "vorlagen"
        {configured.filePath("eigen.gif"), "abilder/eigen.gif", nullptr},
        {"http://bilder.example/x.jpg", "http://bilder.example/x.jpg", nullptr},
        {root + "ShopMod.ini", "", "Datei des Programms"},
        {"ShopMod.ini", "", "Datei des Programms"},
        {h.ctx.registry.filePath(), "", "Datei des Programms"},
        {"bilder/ini.png", "", "Datei des Programms"},
        {"shop/config/logo.png", "", "Datei des Programms"},
        {"bilder/text.jpg", "", "Inhalt ist kein Bild"},
        {"bilder/falsch.png", "", "Inhalt ist kein Bild"},
        {outside.filePath("geheim.jpg"), "", "außerhalb"},
        {"bilder/verweis.jpg", "", "außerhalb"},
        {"fehlt.jpg", "", nullptr},
    };
    QStringList published;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        h.ctx.log.clear();
        const qsizetype listed = h.ctx.PictureList.size();
        EXPECT_EQ(PictureReference(h.ctx, c.name), c.reference);
        // Only an accepted local picture adds one entry to PictureList. An http reference passes
        // through unlisted, and refused or missing names add nothing.
        if (!c.reference.isEmpty() && !c.reference.startsWith("http"))
            EXPECT_EQ(h.ctx.PictureList.size(), listed + 1);
        else
            EXPECT_EQ(h.ctx.PictureList.size(), listed);
        // A refusal is logged as one warning with a fixed prefix and its reason. An accepted or
        // merely missing name logs nothing.
        if (c.refusal) {
            ASSERT_FALSE(h.ctx.log.entries().isEmpty());
            const LogEntry& entry = h.ctx.log.entries().last();
            EXPECT_EQ(entry.level, LogLevel::Warning);
            EXPECT_TRUE(entry.text.startsWith("Bild nicht übernommen: "))
                << entry.text.toStdString();
            EXPECT_TRUE(entry.text.contains(c.refusal)) << entry.text.toStdString();
        } else {
            EXPECT_TRUE(h.ctx.log.entries().isEmpty());
        }
    }
    // What the run copies into the picture folder and uploads: pictures only.
    for (const QString& file : static_cast<const QStringList&>(h.ctx.PictureList))
        EXPECT_TRUE(PictureRefusal(h.ctx, file).isEmpty()) << file.toStdString();
    // Five entries come from rot.jpg, blau.png, gruen.png, gelb.JPEG and eigen.gif.
    EXPECT_EQ(h.ctx.PictureList.size(), 5);
}

TEST(PictureDelete, CopyOntoItselfKeepsThePicture) {
    RunHarness h;
    const QString picture = h.ctx.folders.ProgramDir + "shop/abilder/rot.jpg";
    WriteBytesTo(picture, kJpeg);
    // Copying a file onto itself must not truncate it, so its bytes are read back and compared.
    EXPECT_TRUE(CopyPictureFile(picture, picture));
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kJpeg);
}
