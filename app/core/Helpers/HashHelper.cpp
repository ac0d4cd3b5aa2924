#include "core/Helpers/HashHelper.h"

#include <QRandomGenerator>

#include <limits>

QString HashHelper::generateHash()
{
    constexpr quint32 alphabetSize = sizeof alphabet - 1;
    static_assert(alphabetSize == 75);
    // Rejection sampling: draws at or above the largest multiple of the alphabet size would
    // favour the first characters.
    constexpr quint32 limit = std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % alphabetSize;
    QRandomGenerator* random = QRandomGenerator::system();
    QString hash;
    hash.reserve(hashLength);
    while (hash.size() < hashLength) {
        const quint32 draw = random->generate();
        if (draw < limit)
            hash += QLatin1Char(alphabet[draw % alphabetSize]);
    }
    return hash;
}
