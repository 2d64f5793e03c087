/*
 * Checks that replacing a file keeps symbolic links and permission bits, and that failure leaves
 * no extra file. Most checks run once for each entry of kWriters, so both ways of writing must
 * behave alike. Each test works in its own temporary folder, fills it with plain streams and
 * links, writes through the code under test and then compares contents, modes and directory
 * listings. The listings matter as much as the contents, since a forgotten temporary file shows up
 * only there.
 */
#include "base/atomic_file.h"
#include "output/imaging.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/stat.h>

using namespace tessory;
namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string, so the tests compare with text that is not empty.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is a temporary object, so the bytes are flushed and the file closed when the
// statement ends, before a commit or a read follows.
void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Follows links, so it gives the mode of the file behind one. A failed stat gives 0, which none of
// the modes tested equals.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// Sorted because a directory is listed in no fixed order. Links appear under their own names.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The ways the program writes a file: whole bytes at once, or (the image writers) a
// temporary name from temp_path_for filled by the caller and handed to commit_temp_file.
struct Writer {
    const char* name;
    std::function<bool(const std::string& path, const std::string& bytes, std::string* error)> write;
};

const Writer kWriters[] = {
    {"write_file_atomic", write_file_atomic},
    {"temp_path_for + commit_temp_file",
     [](const std::string& path, const std::string& bytes, std::string* error) {
         // The three steps an image writer takes: get the name, fill the file, commit it.
         const std::string temp = temp_path_for(path);
         put(temp, bytes);
         return commit_temp_file(temp, path, error);
     }},
};

class AtomicFileTest : public ::testing::Test {
protected:
    // Must be declared before dir, which is initialised from its path. Its destructor removes the
    // folder.
    QTemporaryDir tmp;
    fs::path dir{tmp.path().toStdString()};
};

TEST_F(AtomicFileTest, WritesTheFileAtTheEndOfALinkChainAndKeepsTheLinks) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        // The distance from the start of the array is the writer's index, so the writers get the
        // folders c0 and c1 and do not meet each other's links.
        const fs::path case_dir = dir / (std::string("c") + std::to_string(&w - kWriters));
        fs::create_directories(case_dir / "real");
        put(case_dir / "real" / "file.json", "old");
        // A relative hop and an absolute one: near -> far -> real/file.json.
        fs::create_symlink("real/file.json", case_dir / "far");
        fs::create_symlink(case_dir / "far", case_dir / "near");

        std::string error;
        ASSERT_TRUE(w.write((case_dir / "near").string(), "new", &error)) << error;
        EXPECT_TRUE(fs::is_symlink(case_dir / "near"));
        EXPECT_TRUE(fs::is_symlink(case_dir / "far"));
        // The link still holds its relative text, so it was neither rewritten nor replaced by a
        // resolved one.
        EXPECT_EQ(fs::read_symlink(case_dir / "far"), "real/file.json");
        EXPECT_EQ(slurp(case_dir / "real" / "file.json"), "new");
        // No temporary left in either folder.
        EXPECT_EQ(entries(case_dir), (std::vector<std::string>{"far", "near", "real"}));
        // The listing of the target's own folder is checked too, as a temporary file may be made
        // beside the real file and not beside the link.
        EXPECT_EQ(entries(case_dir / "real"), std::vector<std::string>{"file.json"});
    }
}

TEST_F(AtomicFileTest, TheImageWritersWriteThroughALink) {
    fs::create_directories(dir / "out");
    put(dir / "out" / "poster.png", "old");
    fs::create_symlink("out/poster.png", dir / "poster.png");
    // The old content is no picture, so decoding a width of 3 from the target shows that the new
    // image arrived there.
    save_png((dir / "poster.png").string(), make_filled(3, 2, Rgb{10, 20, 30}), 300);
    EXPECT_TRUE(fs::is_symlink(dir / "poster.png"));
    EXPECT_EQ(decode_rgb((dir / "out" / "poster.png").string()).width, 3);
    EXPECT_EQ(entries(dir / "out"), std::vector<std::string>{"poster.png"});
}

TEST_F(AtomicFileTest, KeepsThePermissionBitsOfTheFileItReplaces) {
    for (const Writer& w : kWriters) {
        for (const unsigned mode : {0600u, 0640u, 0755u}) {
            // The mode appears in decimal in a failure message: 0600 is shown as 384, 0640 as 416
            // and 0755 as 493.
            SCOPED_TRACE(std::string(w.name) + " " + std::to_string(mode));
            const fs::path file = dir / "settings.json";
            put(file, "old");
            // Set explicitly, because the mode of a new file depends on the umask and the file
            // left by the previous round has that round's mode.
            ASSERT_EQ(::chmod(file.c_str(), mode), 0);
            fs::create_symlink(file, dir / "link");
            std::string error;
            ASSERT_TRUE(w.write(file.string(), "new", &error)) << error;
            EXPECT_EQ(mode_of(file), mode);
            ASSERT_TRUE(w.write((dir / "link").string(), "newer", &error)) << error;
            EXPECT_EQ(mode_of(file), mode);
            EXPECT_EQ(slurp(file), "newer");
            // The next round makes the link again, and create_symlink throws if the name is taken.
            fs::remove(dir / "link");
        }
    }
    // A new file gets what any file made here gets.
    put(dir / "plain", "");
    std::string error;
    ASSERT_TRUE(write_file_atomic((dir / "fresh").string(), "x", &error)) << error;
    // Compared with a file made by a plain stream, so the test holds under any umask.
    EXPECT_EQ(mode_of(dir / "fresh"), mode_of(dir / "plain"));
}

TEST_F(AtomicFileTest, ADanglingLinkWritesTheFileItNames) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        const fs::path case_dir = dir / (std::string("c") + std::to_string(&w - kWriters));
        fs::create_directories(case_dir);
        // The relative target counts from the link's folder, not from the current one, so the file
        // must appear in case_dir.
        fs::create_symlink("not_yet.json", case_dir / "link.json");
        std::string error;
        ASSERT_TRUE(w.write((case_dir / "link.json").string(), "made", &error)) << error;
        EXPECT_TRUE(fs::is_symlink(case_dir / "link.json"));
        EXPECT_EQ(slurp(case_dir / "not_yet.json"), "made");
        EXPECT_EQ(entries(case_dir), (std::vector<std::string>{"link.json", "not_yet.json"}));
    }
}

TEST_F(AtomicFileTest, ChainsPastTheHopLimitAndLoopsFailWithoutLeavingAFile) {
    // chain_0 -> chain_1 -> ... -> chain_n -> end.json
    const auto chain = [&](const std::string& prefix, int hops) {
        // Three hops with the prefix "p_" give p_0 -> p_1 -> p_2 -> end.json; the path of the
        // first link is returned.
        for (int i = 0; i < hops; ++i)
            fs::create_symlink(i + 1 < hops ? prefix + std::to_string(i + 1) : "end.json",
                               dir / (prefix + std::to_string(i)));
        return (dir / (prefix + "0")).string();
    };
    std::string error;
    // Exactly MAX_LINK_HOPS links must still work; one more, in too_long below, must fail. This
    // write also creates end.json, which the last check needs.
    EXPECT_TRUE(write_file_atomic(chain("ok_", MAX_LINK_HOPS), "x", &error)) << error;
    EXPECT_EQ(slurp(dir / "end.json"), "x");

    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    const std::string too_long = chain("long_", MAX_LINK_HOPS + 1);
    for (const Writer& w : kWriters) {
        for (const std::string& path : {(dir / "loop_a").string(), too_long}) {
            SCOPED_TRACE(std::string(w.name) + " " + path);
            // Counted after all links are made, so any difference comes from the failed write.
            const size_t before = entries(dir).size();
            // Emptied so that the message of the previous case cannot satisfy the check.
            error.clear();
            EXPECT_FALSE(w.write(path, "y", &error));
            EXPECT_EQ(error, std::strerror(ELOOP));
            EXPECT_EQ(entries(dir).size(), before);
        }
    }
    // The chain that is too long ends at the same file, so a "y" here would show that a refused
    // write went through.
    EXPECT_EQ(slurp(dir / "end.json"), "x");
}

}  // namespace
