#pragma once

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// The avatar pictures of the board. A picture address comes from other users through the
// server, so it is fetched only from the avatar origin (AvatarOrigin); any other address is
// never contacted and shows the default picture, and a redirect off that origin is not
// followed (the download fails). Each
// address is downloaded at most once per run and kept across runs in a disk cache under the
// cache location; a failed download shows no picture (the avatar's background) and is tried
// again at most once a minute. Redraws ask picture(), which never waits.
// Only the UI thread uses it.
class AvatarImages : public QObject {
    Q_OBJECT
public:
    // How long a failed address waits before it is tried again.
    static constexpr qint64 retryAfterMs = 60'000;
    // Answers larger than this are not pictures the board shows.
    static constexpr qint64 maxPictureBytes = 1 << 20;
    // Pictures are kept at most this many pixels on a side (avatars are far smaller).
    static constexpr int maxPictureSide = 256;

    static AvatarImages& instance();
    // Drops the instance with its downloads, and points the avatar origin back at the avatar
    // host (tests).
    static void resetInstance();
    ~AvatarImages() override;

    // The application's own picture, ":/assets/img/avatar.png".
    static const QImage& defaultPicture();

    // The picture to show for `url`: the downloaded one; the default picture for an empty
    // url or an address that may not be fetched; a null image while the download runs and
    // after it failed (the avatar's background shows). Starts a download when the address
    // has none yet, or when its failure is a minute old.
    QImage picture(const QString& url);
    // Where the disk cache lives: the cache location's "avatars" folder unless set (tests).
    void setCacheDirectory(const QString& directory);

signals:
    // A download of `url` has ended, with a picture or without one.
    void pictureChanged(const QString& url);

private:
    AvatarImages();

    struct Entry {
        QImage image;
        bool loading = false;
        qint64 failedAtMs = -1; // monotonic time of the last failure, -1 when none
    };

    QCoro::Task<> download(QString url);
    QNetworkAccessManager& network();
    static QImage decode(const QByteArray& bytes);

    QHash<QString, Entry> m_entries;
    QString m_cacheDirectory;
    QNetworkAccessManager* m_network = nullptr;
};
