#include "TransferTestSupport.h"

#include "transfer/PictureFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

// Every file and folder below root, relative, sorted; links marked with "@".
QStringList Tree(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        out.append(QDir(root).relativeFilePath(info.filePath()) + (info.isSymLink() ? "@" : ""));
    }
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
    for (const auto& c : cases) {
        RunHarness h;
        const QString root = h.ctx.folders.ProgramDir;
        const QString folder =
            root + (QString(c.pictureDir).isEmpty() ? "shop/abilder/" : QString(c.pictureDir));
        for (const char* file :
             {"alt.gif", "a.jpg", "Index.HTML", "sub/b.jpg", "sub/deep/c.png", "sub/alt.jpg"})
            Touch(folder + file);
        QDir().mkpath(folder + "leer");
        QFile::setPermissions(folder + "a.jpg", QFileDevice::ReadOwner);
        // Links to things outside the folder: the links may go, their targets never.
        Touch(root + "outside/keep.jpg");
        Touch(root + "outside/dir/keep2.jpg");
        QFile::link(root + "outside/keep.jpg", folder + "link.jpg");
        QFile::link(root + "outside/dir", folder + "linkdir");
        const QStringList before = Tree(folder);
        h.ctx.PictureList = {"x.jpg"};
        h.ctx.folders.PictureDir = c.pictureDir;
        if (QString(c.pictureDir).isEmpty())
            h.ctx.folders.PictureDir = " ";
        else
            h.ctx.folders.PictureDir = root + c.pictureDir;

        EXPECT_TRUE(h.run.deletePictures()) << c.name;
        EXPECT_TRUE(h.ctx.PictureList.isEmpty()) << c.name;
        const QStringList after = Tree(folder);
        if (c.picturesLeft.isEmpty())
            EXPECT_EQ(after, before) << c.name;
        else
            // The sub-folder "sub" held kept "alt.jpg", so it stays with it.
            EXPECT_EQ(after, QStringList(c.picturesLeft) << "sub"
                                                         << "sub/alt.jpg")
                << c.name;
        EXPECT_EQ(Tree(root + "outside"), (QStringList{"dir", "dir/keep2.jpg", "keep.jpg"}))
            << c.name;
    }
}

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
    EXPECT_TRUE(CopyPictureFile(root + "src.jpg", root + "pics/neu.jpg"));
    EXPECT_TRUE(CopyPictureFile(root + "src.jpg", root + "pics/neu.jpg"));
    EXPECT_FALSE(CopyPictureFile(root + "src.jpg", root + "pics/ordner.jpg"));
    EXPECT_FALSE(CopyPictureFile(root + "fehlt.jpg", root + "pics/x.jpg"));
    EXPECT_TRUE(CopyPictureFile(root + "src.jpg", root + "pics/link.jpg"));
    EXPECT_FALSE(QFileInfo(root + "pics/link.jpg").isSymLink());
    EXPECT_TRUE(QFileInfo(root + "target/outside.jpg").exists());
}
