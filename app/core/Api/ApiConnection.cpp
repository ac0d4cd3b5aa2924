#include "Api/ApiConnection.h"

ApiConnection& ApiConnection::instance()
{
    static ApiConnection connection;
    return connection;
}
