/*
 * Turns picture addresses into images for painting, without making the painter wait. picture()
 * answers from a hash with one entry per address and starts a download when the address is new or
 * its failure has aged enough. The download coroutine fetches through a single network manager,
 * built on first use with a disk cache, decodes the bytes, writes the outcome into the entry and
 * emits pictureChanged; asking picture() again then finds the result.
 */
#include "gui/models/AvatarImages.h"

#include "core/Api/Api.h"
#include "core/avatar/AvatarOrigin.h"
#include "core/containers/InstanceSlot.h"
#include "core/time/Clock.h"
#include "core/async/Unwaited.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include "core/async/ReplyFinished.h"

#include <limits>
#include <memory>

namespace {

// The manager's TLS sockets must close while the application object still exists.
void deleteInstanceAtExit() { AvatarImages::resetInstance(); }

// A download that takes longer than this has failed.
constexpr int downloadTimeoutMs = 15'000;
// The failure time of an address that is never tried.
constexpr qint64 neverAgain = std::numeric_limits<qint64>::max();

} // namespace

AvatarImages& AvatarImages::instance()
{
    // The flag outlives resetInstance(), so a later instance does not register the exit routine
    // twice.
    static bool routineAdded = false;
    if (!routineAdded) {
        qAddPostRoutine(deleteInstanceAtExit);
        routineAdded = true;
    }
    return InstanceSlot<AvatarImages>::get([] { return new AvatarImages(); });
}

void AvatarImages::resetInstance()
{
    InstanceSlot<AvatarImages>::reset();
    AvatarOrigin::reset();
}

AvatarImages::AvatarImages() = default;

// The manager has no parent, so it is deleted here; its disk cache goes with it.
AvatarImages::~AvatarImages() { delete m_network; }

const QImage& AvatarImages::defaultPicture()
{
    // Read by the built-in PNG reader alone: left to guess, the reader first loads every
    // image-format plug-in (JPEG with its library, GIF, ICO) to ask each whether it reads PNG.
    static const QImage picture = [] {
        QImageReader reader(QStringLiteral(":/assets/img/avatar.png"), "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }();
    return picture;
}

// Dropping the manager makes the next network() call build one on the new directory. Entries
// already in memory stay.
void AvatarImages::setCacheDirectory(const QString& directory)
{
    m_cacheDirectory = directory;
    delete m_network;
    m_network = nullptr;
}

QImage AvatarImages::picture(const QString& url)
{
    if (url.isEmpty())
        return defaultPicture();
    auto it = m_entries.find(url);
    if (it == m_entries.end()) {
        if (!AvatarOrigin::isAllowed(QUrl(url, QUrl::StrictMode))) {
            // Remembered as failed for good: the address is never contacted.
            m_entries.insert(url, Entry { {}, false, neverAgain });
            return defaultPicture();
        }
        it = m_entries.insert(url, Entry {});
    } else if (it->loading) {
        return {};
    } else if (!it->image.isNull()) {
        return it->image;
    } else if (it->failedAtMs == neverAgain) {
        return defaultPicture();
    } else if (Clock::instance().monotonicMs() - it->failedAtMs < retryAfterMs) {
        // Failed less than a minute ago: after a failure at 100,000 ms, the first call from
        // 160,000 ms on tries again.
        return {};
    }
    // Set before the start, because the coroutine runs at once up to its first wait; set
    // afterwards, it could overwrite the result of a download that had already ended.
    it->loading = true;
    startUnwaited(download(url));
    return {};
}

QNetworkAccessManager& AvatarImages::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager();
        auto* cache = new QNetworkDiskCache(m_network);
        const QString directory = m_cacheDirectory.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/avatars")
            : m_cacheDirectory;
        cache->setCacheDirectory(directory);
        cache->setMaximumCacheSize(20 * 1024 * 1024);
        m_network->setCache(cache);
    }
    return *m_network;
}

// The address is taken by value, so the coroutine's own copy lasts across the wait.
QCoro::Task<> AvatarImages::download(QString url)
{
    QPointer<AvatarImages> self(this);
    QNetworkRequest request { QUrl(url) };
    request.setSslConfiguration(Api::tlsConfiguration());
    // Redirects are looked at one by one: only those that stay on the avatar host are followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    // A copy in the disk cache is used even when stale; the network is asked only when there is
    // none.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(downloadTimeoutMs);

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network().get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    QNetworkReply* raw = reply.get();
    // The reply halts at a redirect until redirectAllowed is emitted. abort() ends it with an
    // error, which counts as a failed download below.
    connect(raw, &QNetworkReply::redirected, raw, [this, raw](const QUrl& target) {
        if (AvatarOrigin::isAllowed(target))
            emit raw->redirectAllowed();
        else
            raw->abort();
    });
    // The total is -1 when the server gives no length, so the bytes received are checked as well.
    connect(raw, &QNetworkReply::downloadProgress, raw, [raw](qint64 received, qint64 total) {
        if (received > maxPictureBytes || total > maxPictureBytes)
            raw->abort();
    });

    co_await replyFinished(raw);

    // The instance may have gone during the wait, and its entries with it.
    if (!self)
        co_return;
    QImage image;
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (raw->error() == QNetworkReply::NoError && status == 200 && AvatarOrigin::isAllowed(raw->url()))
        image = decode(raw->readAll());
    // Looked up afresh: other addresses may have been inserted during the wait, which can move the
    // entries of the hash.
    Entry& entry = m_entries[url];
    entry.loading = false;
    entry.image = image;
    entry.failedAtMs = image.isNull() ? Clock::instance().monotonicMs() : -1;
    // Emitted last, because a slot may call picture() and insert an entry, which would invalidate
    // the reference above.
    emit pictureChanged(url);
}

QImage AvatarImages::decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(64);
    // Read from the header before any pixels are decoded, so a large picture can be scaled while
    // it is read. Invalid when the format cannot tell.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxPictureSide || size.height() > maxPictureSide))
        reader.setScaledSize(size.scaled(maxPictureSide, maxPictureSide, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // The format QPainter draws fastest, converted once here instead of at each repaint.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
