// The main window's commands on the finished picture: save it as BMP or JPEG, copy it
// to the clipboard, sharpen or blur it.
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "Application.h"
#include "Dialogs.h"
#include "Framezeichnung.h"
#include "ImageFiles.h"
#include "Main.h"
#include "Maker_kl.h"
#include "Sharp.h"

namespace {

enum class PictureKind { Jpeg, Bmp, None };

// Chosen by the last four characters of the name, in this letter case only.
PictureKind KindOfName(const QString& fileName)
{
    const QString e = fileName.right(4);
    if (e == QLatin1String(".jpg") || e == QLatin1String(".JPG") || e == QLatin1String("jpeg") ||
        e == QLatin1String("JPEG"))
        return PictureKind::Jpeg;
    if (e == QLatin1String(".bmp") || e == QLatin1String(".BMP"))
        return PictureKind::Bmp;
    return PictureKind::None;
}

// Writes through a temporary file beside the target and renames it over the target only
// once the whole picture is written, so a failed write leaves the old file as it was.
// A symbolic link stays a link: its target is replaced.
bool WriteReplacing(const QString& fileName, const std::function<bool(const QString&)>& write)
{
    QString target = fileName;
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        const QString resolved = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
        if (!resolved.isEmpty())
            target = resolved;
    }
    const QFileInfo targetInfo(target);
    const QByteArray targetPath = QFile::encodeName(target);
    // A file the user may not write stays as it is, as it would with a direct write.
    if (targetInfo.exists() && ::access(targetPath.constData(), W_OK) != 0)
        return false;

    QTemporaryFile temp(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return false;
    temp.close();
    const QByteArray tempPath = QFile::encodeName(temp.fileName());
    if (!write(temp.fileName()))
        return false;

    // The new file gets the old file's mode, or the usual mode of a new file.
    mode_t mode = 0;
    struct stat old;
    if (::stat(targetPath.constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(tempPath.constData(), mode);

    if (std::rename(tempPath.constData(), targetPath.constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}

}  // namespace

void TfmMain::ConnectPictureCommands()
{
    auto on = [this](QAction* item, void (TfmMain::*handler)()) {
        connect(item, &QAction::triggered, this,
                [this, handler]() { platform::Guarded([this, handler]() { (this->*handler)(); }); });
    };
    on(SavePicture, &TfmMain::SavePictureClick);
    on(bCopyClipboard, &TfmMain::bCopyClipboardClick);
}

void TfmMain::SavePictureClick()
{
    diaSavePicture->FileName = Text(1690);
    if (!diaSavePicture->Execute(this))
        return;
    const QString fileName = diaSavePicture->FileName;
    const QImage& picture = frZeichnung1->imgZeichnung->Image();
    switch (KindOfName(fileName)) {
    case PictureKind::Jpeg:
        if (!WriteReplacing(fileName, [&](const QString& path) { return platform::SaveJpeg(picture, path, 90); })) {
            platform::ShowMessage(Text(1700), this);
            Computing = false;
        }
        break;
    case PictureKind::Bmp:
        if (!WriteReplacing(fileName, [&](const QString& path) { return platform::SaveBmp24(picture, path); })) {
            platform::ShowMessage(Text(1710), this);
            Computing = false;
        }
        break;
    case PictureKind::None:
        platform::ShowMessage(Text(1720), this);
        break;
    }
}

void TfmMain::bCopyClipboardClick()
{
    QGuiApplication::clipboard()->setImage(frZeichnung1->imgZeichnung->Image());
}

void TfmMain::bSchaerfenClick()
{
    SaveUndoStep(true, true);
    if (fmSharp)
        fmSharp->exec();
}
