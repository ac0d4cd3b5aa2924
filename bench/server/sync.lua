-- wrk script: POST /api/sync, each request as the next seeded user, with that user's team
-- in the status map. BENCH_USERS names the Lua file written by seed.py.
dofile(os.getenv("BENCH_DIR") .. "/report.lua")
local users = dofile(os.getenv("BENCH_USERS"))
local threadCount = 0
local threads = {}

function setup(thread)
  thread:set("offset", threadCount * 97)
  threadCount = threadCount + 1
  table.insert(threads, thread)
end

local counter = 0
function request()
  counter = counter + 1
  local user = users[((offset + counter) % #users) + 1]
  local map = string.format('{\\"%s\\":{\\"status\\":1,\\"ago\\":30}}', user.team)
  local body = '{"status_map":"' .. map .. '"}'
  return wrk.format("POST", "/api/sync", {
    ["X-User-Hash"] = user.id,
    ["Content-Type"] = "application/json; charset=UTF-8",
  }, body)
end
