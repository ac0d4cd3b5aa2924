/*
 * Holds the one ApiConnection, built on the first call to instance().
 */
#include "core/Api/ApiConnection.h"

ApiConnection& ApiConnection::instance()
{
    static ApiConnection connection;
    return connection;
}
