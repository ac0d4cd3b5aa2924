#pragma once

#include "PostgresCluster.h"

#include <gtest/gtest.h>

#include <string>

// A test on a fresh database of the shared PostgreSQL cluster; skipped, with the reason, where
// PostgreSQL's server programs are not installed.
class PostgresFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        m_cluster = PostgresCluster::shared(&why);
        if (!m_cluster)
            GTEST_SKIP() << why;
        m_db = m_cluster->createDatabase();
    }

    PostgresCluster* m_cluster = nullptr;
    std::string m_db;
};
