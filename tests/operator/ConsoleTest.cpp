// Each console command against the real server process: what it answers,
// how it exits, and what the players then see.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "server/PlayerKey.h"
#include "tests/operator/ConsoleFixture.h"

namespace poromina::server {
namespace {

using namespace std::chrono_literals;
using test::chat_message;
using test::guid;
using test::hex;
using test::says;
using test::TestClient;

// A HELLO refused for a ban: BYE 2 (bad HELLO) and no WELCOME.
bool refused_as_banned(TestClient& c, int n) {
  c.hello(11, guid(n), "banned" + std::to_string(n));
  const auto frames = c.until_closed();
  // No result from until_closed counts as not refused. The whole description must match, so a
  // frame sent before the BYE also makes this false.
  return frames && test::describe(*frames) == "07:02";
}

class ConsoleTest : public test::ConsoleFixture {};

TEST_F(ConsoleTest, MutedPlayersLineReachesOnlyThemselves) {
  auto alice = join(1);
  auto bob = join(2);
  auto carol = join(3);
  const auto muted = console({"mute", guid(1)});
  EXPECT_EQ(muted.status, 0) << muted.err;
  EXPECT_NE(muted.out.find("ok: muted player"), std::string::npos) << muted.out;

  alice->data(chat_message("psst"));
  // Waiting for alice's own copy means the server has dealt with her line before carol speaks.
  // Bob's missing copy then cannot be put down to a late arrival.
  EXPECT_TRUE(says(*alice->next_data(reply_code::kSendChat), "psst")) << "the sender sees its own line";
  // Lines leave in the order said: carol's line after alice's comes first to bob.
  carol->data(chat_message("hello all"));
  const std::string first = next_line(*bob);
  EXPECT_NE(first.find("hello all"), std::string::npos) << first;

  // The console has its answer by the time it exits, so the line sent next is already judged
  // without the mute.
  EXPECT_EQ(console({"unmute", guid(1)}).status, 0);
  alice->data(chat_message("back again"));
  EXPECT_NE(next_line(*bob).find("back again"), std::string::npos);
}

TEST_F(ConsoleTest, BannedGuidIsRefusedOnBothListenersAndClosedWhenOnline) {
  auto bob = join(2);
  const auto banned = console({"ban", guid(2)});
  ASSERT_EQ(banned.status, 0) << banned.err;
  // The ban also acts on a connection that is already open: bob gets the same BYE as a refused
  // HELLO and is then closed.
  const auto closing = bob->until_closed();
  ASSERT_TRUE(closing);
  EXPECT_EQ(test::describe(*closing), "07:02");

  TestClient tcp(game_port_);
  EXPECT_TRUE(refused_as_banned(tcp, 2));
  auto ws = browser();
  EXPECT_TRUE(refused_as_banned(*ws, 2));
  // This player comes over the same loopback as the banned one, so the ban has to rest on the guid
  // and not on the address.
  EXPECT_TRUE(join(3)->connected()) << "others still get in";

  // Kept in the world store: a restart refuses the player still.
  ASSERT_EQ(server_->stop(SIGTERM), 0);
  // The data directory is the same as before, so the ban can only come from disk. The ports are
  // read again here, which is why after_restart has to be created after this call.
  start();
  TestClient after_restart(game_port_);
  EXPECT_TRUE(refused_as_banned(after_restart, 2));

  EXPECT_EQ(console({"unban", guid(2)}).status, 0);
  EXPECT_TRUE(join(2)->connected());
}

TEST_F(ConsoleTest, BannedAddressRangeIsRefused) {
  const auto banned = console({"ban", "127.0.0.3/32"});
  ASSERT_EQ(banned.status, 0) << banned.err;
  EXPECT_NE(banned.out.find("127.0.0.3/32"), std::string::npos);
  TestClient from_banned(game_port_, 0, "127.0.0.3");
  EXPECT_TRUE(refused_as_banned(from_banned, 4));
  // The same player 4 who was just refused gets in from another source address, which shows that
  // the range was the cause.
  auto elsewhere = join(4, "127.0.0.2");
  EXPECT_TRUE(elsewhere->connected());
  // Given without its prefix length: a lone address and its /32 name the same range, so this lifts
  // the ban made above.
  EXPECT_EQ(console({"unban", "127.0.0.3"}).status, 0);
  TestClient unbanned(game_port_, 0, "127.0.0.3");
  EXPECT_TRUE(unbanned.join(guid(5), "five"));
}

// The steps build on each other. Kicking bob leaves the one player the status reports, maintenance
// is switched on before it is looked up, and the backup must still hold both players.
TEST_F(ConsoleTest, KickSayMaintenanceStatusAndBackup) {
  auto alice = join(1);
  auto bob = join(2);
  // Kick is given the player key here and a guid below; both forms name a player.
  const auto kicked = console({"kick", player_key(guid(2))});
  EXPECT_EQ(kicked.status, 0) << kicked.err;
  // Bob has to be gone before the status command, which counts the players online.
  ASSERT_TRUE(bob->until_closed());
  // Guid 9 never joined. The command is well formed but cannot be carried out, so it ends with 1,
  // where a mistyped command ends with 2.
  const auto absent = console({"kick", guid(9)});
  EXPECT_EQ(absent.status, 1);
  EXPECT_NE(absent.err.find("not online"), std::string::npos) << absent.err;

  EXPECT_EQ(console({"say", "Back at 18:00, thanks"}).status, 0);
  // The text given to say is looked for in the answer to this request.
  alice->data(hex("6400"));
  const auto information = alice->next_data(reply_code::kInformation);
  ASSERT_TRUE(information);
  EXPECT_TRUE(says(*information, "Back at 18:00, thanks"));

  EXPECT_EQ(console({"maintenance", "on"}).status, 0);
  const auto url = server_->status_url();
  const auto path_at = url.find('/', std::string("http://").size());
  httplib::Client http(url.substr(0, path_at));
  const auto file = http.Get(url.substr(path_at));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->body.substr(0, 2), "1\n") << "maintenance is in the status file";

  const auto status = console({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_NE(status.out.find("players online: 1 (TCP 1, WebSocket 0)"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("lap: 1"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("store: SQLite"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("maintenance: on"), std::string::npos) << status.out;

  const auto backup = console({"backup"});
  ASSERT_EQ(backup.status, 0) << backup.err;
  // The answer reads "ok: " and then the path. The 4 skips that prefix, and taking 4 from the
  // position of the line break leaves the path's length.
  const std::string path = backup.out.substr(4, backup.out.find('\n') - 4);
  EXPECT_NE(path.find("backups/world-"), std::string::npos) << path;
  sqlite3* db = nullptr;
  // Opened read-only, SQLite reports a missing file as an error instead of creating an empty
  // database.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << path;
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM players", -1, &q, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(q, 0), 2) << "both players are in the copy";
  // The statement goes first: sqlite3_close refuses to close a connection that still has one open.
  sqlite3_finalize(q);
  sqlite3_close(db);
}

TEST_F(ConsoleTest, WordListIsReadAgainOnReload) {
  auto alice = join(1);
  auto bob = join(2);
  // A blocked line reaches nobody, its sender neither: the next line each
  // gets is the one said after it.
  alice->data(chat_message("cheap SPAM here"));
  alice->data(chat_message("first"));
  EXPECT_NE(next_line(*alice).find("first"), std::string::npos);
  EXPECT_NE(next_line(*bob).find("first"), std::string::npos);

  // Opening the stream empties the file, so "spam" is gone and "scam" is the only word. The
  // comment line is not counted, hence the 1 below.
  std::ofstream(words_file()) << "# changed\nscam\n";
  const auto reloaded = console({"reload"});
  EXPECT_EQ(reloaded.status, 0) << reloaded.err;
  EXPECT_NE(reloaded.out.find("1 blocked words"), std::string::npos) << reloaded.out;
  alice->data(chat_message("a scam"));
  alice->data(chat_message("spam is fine now"));
  // One line proves two things: "a scam" was held back by the new list, and "spam" is no longer
  // blocked.
  EXPECT_NE(next_line(*bob).find("spam is fine now"), std::string::npos);

  // A word list that cannot be read keeps the one in force.
  std::ofstream(words_file()) << "bad\x01line\n";
  const auto refused = console({"reload"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("words.txt:1"), std::string::npos) << refused.err;
  alice->data(chat_message("another scam"));
  alice->data(chat_message("still filtered"));
  // "another scam" was sent first, so receiving this line next shows that the list with "scam"
  // still applies after the failed reload.
  EXPECT_NE(next_line(*bob).find("still filtered"), std::string::npos);
}

// Exit status 2 stands for a command line that is wrong in itself, and 1 for a proper command that
// finds no server to answer it.
TEST_F(ConsoleTest, BadInputGetsAClearErrorAndStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  };
  for (const Case& c : {
           Case{{"frobnicate"}, 2, "unknown command \"frobnicate\""},
           Case{{"mute"}, 2, "mute needs an argument"},
           Case{{"maintenance", "maybe"}, 2, "on or off"},
           Case{{"mute", "bob"}, 2, "is not a guid"},
           Case{{"ban", "10.0.0.0/99"}, 2, "prefix length"},
       }) {
    SCOPED_TRACE(c.args.front());
    const auto run = console(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  // Calls run_console directly, because console would put this fixture's own data directory in
  // front.
  const auto none = test::run_console(dir_.path(), {"--data-dir", (dir_.path() / "nothing").string(), "status"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no server answers"), std::string::npos) << none.err;
  const auto empty = test::run_console(dir_.path(), {});
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("no command given"), std::string::npos) << empty.err;
}

TEST_F(ConsoleTest, SocketIsTheOwnersAlone) {
  struct stat seen {};
  ASSERT_EQ(::stat((data_dir() / "admin.sock").c_str(), &seen), 0);
  EXPECT_TRUE(S_ISSOCK(seen.st_mode));
  // The mask drops the file type bits, leaving only the permissions to compare: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(seen.st_mode & 0777, 0600);
  ASSERT_EQ(server_->stop(SIGTERM), 0);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "admin.sock")) << "removed when the server stops";
}

// The mode keeps other users out; were it loosened, the peer's user is
// checked all the same.
TEST_F(ConsoleTest, PeerOfAnotherUserIsRefusedEvenThroughAnOpenSocket) {
  if (geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "needs root and setpriv (util-linux) to connect as another user";
  }
  // Another user needs search permission on every folder along the path. Without it the connection
  // would fail at the file system, and the check of the peer's user would never be reached.
  for (const auto& folder : {dir_.path(), folder(), data_dir()}) ::chmod(folder.c_str(), 0755);
  ::chmod((data_dir() / "admin.sock").c_str(), 0666);
  const auto out = dir_.path() / "nobody.out";
  const auto err = dir_.path() / "nobody.err";
  std::string why;
  auto child = e2e::ChildProcess::spawn({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                         POROMINA_SERVER_EXE, "admin", "--data-dir", data_dir().string(),
                                         "maintenance", "on"},
                                        out, err, &why);
  ASSERT_TRUE(child) << why;
  // wait_for gives an optional, so a console that hangs past the limit compares unequal to 1 and
  // fails here too.
  EXPECT_EQ(child->wait_for(std::chrono::seconds(60)), 1);
  EXPECT_NE(e2e::read_file(err).find("the console is for this server's own user or root"), std::string::npos)
      << e2e::read_file(err);
  // The refused command must also have changed nothing, so the server's own user asks whether
  // maintenance is still off.
  EXPECT_NE(console({"status"}).out.find("maintenance: off"), std::string::npos);
}

}  // namespace
}  // namespace poromina::server
