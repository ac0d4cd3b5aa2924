#pragma once

#include "core/Api/ApiResponse.h"
#include "protocol/StatusCode.h"
#include "core/records/Team.h"
#include "core/records/User.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

// The application's only client of the team server (https, JSON bodies).
//
// Every call goes through _request, which adds the identity headers, limits the whole
// exchange to _timeoutApi and turns 5xx answers into ApiException. Failures:
//   ApiException          server error (5xx) or an answer the endpoint does not accept
//   UserNotFoundException getUserByHash for a hash the server does not know
//   ConnectionException   refused, reset, host not found, TLS failure
//   TimeoutException      no complete answer within _timeoutApi
//
// The server is "host[:port]": BENCHLY_SERVER from the environment, else the built-in
// default. Certificates are always verified; BENCHLY_CA_BUNDLE names a PEM file whose
// certificates are trusted in addition to the system's.
//
// Api keeps no model: it returns what the server answered, and sync and sendTeamStatus tell
// ApiConnection whether the server was reached.
class Api {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static constexpr std::chrono::milliseconds _timeoutApi { 3000 };

    Api() = delete;

    // --- server address and trust -------------------------------------------------------
    static QString serverHost();
    // Points every later request at another server (tools and tests).
    static void setServerHost(const QString& hostAndPort);
    // Trusts these certificates in addition to the system's and BENCHLY_CA_BUNDLE's.
    static void addTrustedCertificates(const QList<QSslCertificate>& certificates);
    // The TLS set-up of every https request the application makes: peers verified against
    // the system's certificates and the extra ones above.
    static QSslConfiguration tlsConfiguration();

    // --- request layer --------------------------------------------------------------------
    // https URI of `path` on the server; each "/"-separated piece is one percent-encoded
    // path segment (unreserved characters, sub-delimiters, ":" and "@" stay as they are).
    static QUrl _getUri(const QString& path);
    static QByteArray _encodePathSegment(const QString& segment);

    // method is "GET", "POST", "PUT" or "DELETE". Without a body the text null is sent
    // (not with GET). customHeader entries replace default headers of the same name.
    static QCoro::Task<ApiResponse> _request(QString method, QString path,
                                             std::optional<nlohmann::ordered_json> body = std::nullopt,
                                             std::optional<Headers> customHeader = std::nullopt);

    // --- endpoints ------------------------------------------------------------------------
    static QCoro::Task<bool> createUser(User user);
    static QCoro::Task<bool> updateUser(User user);
    static QCoro::Task<User> getUserByHash(QString hash);
    static QCoro::Task<bool> updateUserTelegramId(QString id);
    static QCoro::Task<Team> createTeam(Team team);
    static QCoro::Task<Team> joinTeam(Team team);
    static QCoro::Task<bool> updateTeam(Team team);
    static QCoro::Task<bool> deleteTeam(Team team);
    static QCoro::Task<bool> unjoinTeam(Team team);
    static QCoro::Task<bool> deleteUserFromTeam(User user, Team team, bool block);
    static QCoro::Task<bool> sendTeamStatus(Team team, benchly::StatusCode status);
    // Sends the user's status in each team ({teamHash: {"status", "ago"}}) and answers the
    // decoded "/api/sync" answer (an array when the server keeps to the protocol).
    static QCoro::Task<nlohmann::ordered_json> sync(nlohmann::ordered_json statusMap);
    // The newest released version, "" when unknown or the server is unreachable.
    static QCoro::Task<QString> getLastVersion();
};
