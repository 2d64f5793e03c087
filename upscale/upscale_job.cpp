/*
 * Plans and runs a batch of photo upscales on a chosen engine, and holds the sizing rules and
 * texts that go with it. The run first probes every photo and lowers or drops scales whose result
 * would pass the decode limit, then handles the photos one by one. Real-ESRGAN writes its PNG
 * itself, while a Topaz program is started as a child process in a temporary folder and its result
 * is moved out and saved again. Each result must decode before it is reported to the observer and
 * its path is reserved for the rest of the run. A failed photo does not stop the batch, but a
 * cancel does, and completed() is called at the end either way.
 */
#include "upscale/upscale_job.h"

#include "output/print_export.h"

#include "base/atomic_file.h"
#include "base/paths.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <limits>

namespace tessory {

std::vector<std::string> available_engines(bool photo_ai_known, bool gigapixel_known) {
    std::vector<std::string> engines{ENGINE_REALESRGAN};
    if (photo_ai_known) engines.emplace_back(ENGINE_TOPAZ_PHOTO_AI);
    if (gigapixel_known) engines.emplace_back(ENGINE_TOPAZ_GIGAPIXEL);
    return engines;
}

// Expects at least one program to be missing: the last line is reached whenever Photo AI is known,
// without looking at Gigapixel again.
std::string topaz_status_text(bool photo_ai_known, bool gigapixel_known) {
    if (!photo_ai_known && !gigapixel_known) return "ℹ Using bundled Real-ESRGAN (Topaz not detected)";
    if (!photo_ai_known) return "ℹ Topaz Photo AI not detected";
    return "ℹ Topaz Gigapixel AI not detected";
}

std::string upscale_progress_text(int n, int total, const std::string& name) {
    return "Processing " + std::to_string(n) + "/" + std::to_string(total) + ": " + name + "…";
}

// With a remaining text this reads like "Processing 2/5: a.jpg… tile 7/20 — about 2 min left"; an
// empty one drops the dash too.
std::string upscale_tile_progress_text(int n, int total, const std::string& name, int done, int tiles,
                                       const std::string& remaining) {
    std::string t = upscale_progress_text(n, total, name) + " tile " + std::to_string(done) + "/" +
                    std::to_string(tiles);
    if (!remaining.empty()) t += " — " + remaining;
    return t;
}

// Below 90 seconds the figure is rounded to tens and never falls under 10, so 3 gives "about 10 s
// left" and 47 gives "about 50 s left". From 90 on it is rounded to minutes before the hour is
// split off: 3570 seconds is 59.5 minutes, rounds to 60 and reads "about 1 h 0 min left".
std::string remaining_time_text(double seconds) {
    seconds = std::max(0.0, seconds);
    if (seconds < 90) {
        // Tens of seconds: a finer figure would only flicker.
        const int s = std::max(10, static_cast<int>(std::lround(seconds / 10.0)) * 10);
        return "about " + std::to_string(s) + " s left";
    }
    const long minutes = std::lround(seconds / 60.0);
    if (minutes < 60) return "about " + std::to_string(minutes) + " min left";
    return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min left";
}

// Coverage is the photo's pixels divided by the cell's, taken on the tighter axis: 1000 x 1500 in
// a 2000 x 2000 cell gives min(0.5, 0.75) = 0.5. A photo placed in several cells gets its lowest
// value, since one file has to serve them all.
std::optional<double> photo_coverage(int idx, int w, int h, const std::vector<CellRect>& cells,
                                     const std::vector<ImageRef>& assignments) {
    if (cells.empty()) return std::nullopt;
    auto coverage_in = [&](const CellRect& c) {
        // An empty cell asks for no pixels, so infinity keeps it from ever being the worst one and
        // from dividing by zero.
        if (c.w() <= 0 || c.h() <= 0) return std::numeric_limits<double>::infinity();
        return std::min(double(w) / c.w(), double(h) / c.h());
    };
    std::optional<double> worst;
    for (size_t i = 0; i < cells.size() && i < assignments.size(); ++i)
        if (assignments[i] && *assignments[i] == idx) worst = std::min(worst.value_or(coverage_in(cells[i])), coverage_in(cells[i]));
    if (worst) return worst;
    // A photo that is not placed is measured against the cell at its own index, or the last cell
    // when the index is out of range; cells is known to be non-empty here.
    return coverage_in(idx >= 0 && idx < static_cast<int>(cells.size()) ? cells[size_t(idx)] : cells.back());
}

// 2x suffices from a coverage of exactly 0.5. Anything lower gets 4, the largest factor, even
// where that still leaves it under 1.0, as with 0.2 x 4 = 0.8.
int needed_scale(double coverage) { return coverage * 2.0 >= 1.0 ? 2 : 4; }

// Tries 4 before 2 and passes over factors above the request, so the result is the largest allowed
// one that fits, or 0 when none does. The products are computed in 64 bits because w * s * h * s
// can exceed an int for large photos.
int scale_within_limit(int w, int h, int requested) {
    for (int s : {4, 2}) {
        if (s > requested) continue;
        if (static_cast<long long>(w) * s * static_cast<long long>(h) * s <= MAX_DECODE_PIXELS) return s;
    }
    return 0;
}

// The two lists run in parallel, one entry per photo. A nullopt coverage leaves that photo out,
// and a missing upscaled entry counts as not yet upscaled.
ScaleRecommendation placed_scale_recommendation(const std::vector<std::optional<double>>& coverages,
                                                const std::vector<bool>& upscaled) {
    using Action = ScaleRecommendation::Action;
    ScaleRecommendation r;
    if (coverages.empty()) {
        r.action = Action::Clear;
        return r;
    }
    double worst_open = std::numeric_limits<double>::infinity();  // photos still to upscale
    bool any_low = false, any_cells = false;
    for (size_t i = 0; i < coverages.size(); ++i) {
        if (!coverages[i]) continue;
        any_cells = true;
        if (*coverages[i] >= 1.0) continue;
        any_low = true;
        if (i >= upscaled.size() || !upscaled[i]) worst_open = std::min(worst_open, *coverages[i]);
    }
    // Photos exist but none has a coverage, so there is nothing to judge and the result keeps its
    // default action and texts.
    if (!any_cells) return r;
    r.label_color = UPSCALE_GREEN;
    if (!any_low) {
        r.action = Action::HighEnough;
        r.label_text = "✓ Images are high enough res";
        return r;
    }
    // Still infinite means that each photo below 1.0 was already upscaled, so no open one is left
    // to base a factor on.
    if (!std::isfinite(worst_open)) {
        r.action = Action::HighEnough;
        r.label_text = "✓ Every low-res photo is upscaled";
        return r;
    }
    const int factor = needed_scale(worst_open);
    r.action = Action::Recommend;
    r.recommended = factor == 4 ? "4×" : "2×";
    // Coverage 1.0 stands for 300 DPI, so a worst photo at 0.25 gets factor 4 and reaches 300 *
    // 0.25 * 4 = 300, while one at 0.75 gets factor 2 and reaches 450. The figure is rounded down
    // so that it does not promise too much.
    r.reach = static_cast<int>(std::floor(300.0 * worst_open * factor));
    r.label_text = "Recommended: " + r.recommended + " → ~" + std::to_string(r.reach) + " DPI";
    r.label_color = UPSCALE_AMBER;
    return r;
}

std::string upscale_complete_text(int upscaled, int count) {
    return "✓ " + std::to_string(upscaled) + "/" + std::to_string(count) + " upscaled";
}

// Unlike placed_scale_recommendation, this knows no placement: each image is measured against
// every cell and the poorest pairing decides.
ScaleRecommendation scale_recommendation(const std::vector<std::pair<int, int>>& image_sizes,
                                         const std::vector<CellRect>& cells) {
    using Action = ScaleRecommendation::Action;
    ScaleRecommendation r;
    if (image_sizes.empty()) {
        r.action = Action::Clear;
        return r;
    }
    if (cells.empty()) return r;
    // Starting at 1.0 means that sizes above the need cannot raise the result, and 1.0 left at the
    // end means no image falls short.
    double worst = 1.0;
    for (const auto& [w, h] : image_sizes) {
        double coverage = std::numeric_limits<double>::infinity();
        for (const CellRect& c : cells)
            coverage = std::min(coverage, std::min(double(w) / c.w(), double(h) / c.h()));
        worst = std::min(worst, coverage);
    }
    if (worst >= 1.0) {
        r.action = Action::HighEnough;
        r.label_text = "✓ Images are high enough res";
        r.label_color = UPSCALE_GREEN;
        return r;
    }
    const double needed = 1.0 / worst;
    // A worst coverage of 0.5 needs exactly 2.0 and stays at 2x, the same border as in
    // needed_scale.
    const int factor = needed > 2.0 ? 4 : 2;
    r.action = Action::Recommend;
    r.recommended = factor == 4 ? "4×" : "2×";
    r.reach = static_cast<int>(std::floor(300.0 * worst * factor));
    r.label_text = "Recommended: " + r.recommended + " → ~" + std::to_string(r.reach) + " DPI";
    r.label_color = UPSCALE_AMBER;
    return r;
}

// The result includes the dot and covers only the last part: "a.tar.gz" gives ".gz". For "..." the
// search for another character finds nothing, npos is past the dot, and the result is empty.
std::string file_extension(const std::string& file_name) {
    const size_t dot = file_name.rfind('.');
    if (dot == std::string::npos) return "";
    // Leading dots belong to the name, as in ".profile".
    if (file_name.find_first_not_of('.') >= dot) return "";
    return file_name.substr(dot);
}

std::string file_stem(const std::string& path) {
    const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    return name.substr(0, name.size() - file_extension(name).size());
}

namespace {

std::string base_name(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

std::string lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The first 200 characters (code points), bad bytes replaced.
std::string first_chars(const QByteArray& bytes, qsizetype count) {
    // Counting in UCS-4 keeps the cut from splitting a multi-byte character or a surrogate pair.
    const QList<uint> ucs4 = QString::fromUtf8(bytes).toUcs4();
    const QList<uint> head = ucs4.mid(0, count);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(head.constData()), head.size())
        .toStdString();
}

// For the error message only; the process gets its arguments as a list, so the quotes here never
// reach it.
std::string quoted_command(const QString& program, const QStringList& args) {
    std::string s = "['" + program.toStdString() + "'";
    for (const QString& a : args) s += ", '" + a.toStdString() + "'";
    return s + "]";
}

// TIFF as the print export writes it (lossless, 300 dpi, sRGB profile), or lossless WebP
// (which has no place for a resolution) with the sRGB profile, written whole under a
// temporary name.
void save_tiff_or_webp(const std::string& path, const RgbImage& img, bool tiff) {
    if (tiff) return save_tiff(path, img, 300);
    // The image made from memory refers to img's pixels without owning them, so img must outlive
    // the write below. copy() gives an image whose metadata can be changed; it does not duplicate
    // the pixels.
    vips::VImage view = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(img.pixels.data()),
                                                      img.pixels.size(), img.width, img.height, 3, VIPS_FORMAT_UCHAR)
                            .copy();
    const std::string& icc = srgb_icc_profile();
    vips_image_set_blob_copy(view.get_image(), VIPS_META_ICC_NAME, icc.data(), icc.size());
    void* buf = nullptr;
    size_t size = 0;
    view.write_to_buffer(".webp", &buf, &size, vips::VImage::option()->set("lossless", true));
    const std::string bytes(static_cast<const char*>(buf), size);
    // write_to_buffer hands over a GLib buffer, which the caller must free; the bytes were copied
    // into a string just before.
    g_free(buf);
    std::string error;
    if (!write_file_atomic(path, bytes, &error)) throw UpscaleFailure(error + ": '" + path + "'");
}

// Removes the folder on every way out of upscale_with_topaz, thrown errors and cancellation
// included. The wanted file must therefore be moved out before the function returns.
struct WorkFolder {
    QString path;
    ~WorkFolder() { QDir(path).removeRecursively(); }
};

}  // namespace

std::string upscale_with_topaz(const std::string& engine, const std::string& program,
                               const std::string& input_path, const std::string& stem,
                               const std::string& scale, const std::string& upscale_dir,
                               const std::vector<std::string>& in_use, const std::atomic<bool>* cancel) {
    const bool photo_ai = engine == ENGINE_TOPAZ_PHOTO_AI;
    const std::string folder =
        join_path(upscale_dir, (photo_ai ? "_tpai_tmp_" : "_gpx_tmp_") + stem);
    const QString qfolder = QString::fromStdString(folder);
    if (!QDir().mkpath(qfolder)) throw UpscaleFailure("Cannot create the folder " + folder);
    WorkFolder cleanup{qfolder};

    QStringList args;
    const QString input = QString::fromStdString(input_path);
    // Only the second form passes the scale on; for Photo AI it goes into the name of the result
    // alone.
    if (photo_ai)
        args << input << "--output" << qfolder;
    else
        args << "-i" << input << "-o" << qfolder << "--scale" << QString::fromStdString(scale);
    const QString qprogram = QString::fromStdString(program);

    QProcess proc;
    proc.setProgram(qprogram);
    proc.setArguments(args);
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.start(QIODevice::ReadOnly);
    if (!proc.waitForStarted(-1))
        throw UpscaleFailure(proc.errorString().toStdString() + ": '" + program + "'");
    // A program that reads its standard input then sees the end of it instead of waiting for text.
    proc.closeWriteChannel();
    // Without a time limit; the output is read as it comes so a chatty program
    // cannot fill a pipe and stall.
    QByteArray err;
    while (!proc.waitForFinished(200)) {
        // waitForFinished returns false on a timeout but also when the process is no longer
        // running; without this check the second case would loop forever.
        if (proc.state() == QProcess::NotRunning) break;
        if (cancel && cancel->load()) {
            // Its half-written output goes with the work folder.
            proc.kill();
            // Waits for the killed process to be gone, so that it no longer writes to the folder
            // while WorkFolder removes it.
            proc.waitForFinished(-1);
            throw UpscaleCancelled();
        }
        proc.readAllStandardOutput();
        err += proc.readAllStandardError();
    }
    proc.readAllStandardOutput();
    // Picks up what arrived after the last pass of the loop. A program that ends within the first
    // 200 ms never enters the loop, so this is then the only read.
    err += proc.readAllStandardError();
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        std::string text = first_chars(err, 200);
        // A program that fails silently still yields a message, built from the command line and
        // the exit status.
        if (text.empty()) {
            text = "Command " + quoted_command(qprogram, args) +
                   (proc.exitStatus() == QProcess::NormalExit
                        ? " returned non-zero exit status " + std::to_string(proc.exitCode()) + "."
                        : " ended abnormally.");
        }
        throw TopazRunFailure(text);
    }

    const QStringList files = QDir(qfolder).entryList(
        QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    if (files.isEmpty())
        throw UpscaleFailure(std::string(photo_ai ? "Topaz Photo AI" : "Topaz Gigapixel AI") +
                             " produced no output file");
    // With several files the first by name is taken, and the others vanish with the folder. Its
    // extension carries over to the result, so the output keeps the format the program chose.
    const std::string produced = join_path(folder, files.first().toStdString());
    const std::string out_path =
        upscaled_output_path(upscale_dir, stem, scale, file_extension(files.first().toStdString()),
                             in_use);
    std::error_code ec;
    // The work folder lies inside upscale_dir, so this is normally a plain rename on one volume.
    // The error_code form lets a failure be thrown as UpscaleFailure with the path in it.
    std::filesystem::rename(std::filesystem::u8path(produced), std::filesystem::u8path(out_path), ec);
    if (ec) throw UpscaleFailure(ec.message() + ": '" + out_path + "'");
    return out_path;
}

// Best effort: false covers both a format that is left alone and any failure, and _run_upscale
// goes on to verify the file whatever this returns.
bool resave_upscaled(const std::string& path) {
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ec)) return false;
        const std::string ext = lower(file_extension(base_name(path)));
        const bool tiff = ext == ".tif" || ext == ".tiff";
        // Any other format keeps the engine's file: its data must match its name.
        if (ext != ".jpg" && ext != ".jpeg" && ext != ".png" && !tiff && ext != ".webp") return false;
        const RgbImage img = decode_rgb(path);
        if (ext == ".jpg" || ext == ".jpeg")
            save_jpeg(path, img, 95, 300);
        else if (ext == ".png")
            save_png(path, img, 300);
        else
            save_tiff_or_webp(path, img, tiff);
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

std::string size_text(long long w, long long h) { return std::to_string(w) + " × " + std::to_string(h); }

// Tiles done and to do over the whole run, for the estimate.
struct TileClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    long long done = 0;
    long long total = 0;
    std::string remaining() const {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The first seconds say too little about the pace.
        if (done <= 0 || elapsed < 2.0 || total <= done) return {};
        return remaining_time_text(elapsed / double(done) * double(total - done));
    }
};

}  // namespace

void _run_upscale(const UpscaleJob& job, std::shared_ptr<TileRunner>& onnx_session,
                  UpscaleObserver& ui) {
    try {
        TileRunner* session = nullptr;
        const bool realesrgan = job.engine == ENGINE_REALESRGAN;
        if (realesrgan) {
            try {
                // The runner belongs to onnx_session and the pointer only borrows it, so the
                // shared pointer must keep it until the run ends. Without a session no photo could
                // be processed, hence one box and an early end.
                session = &_get_realesrgan_session(onnx_session, job.model_path);
            } catch (const std::exception& e) {
                ui.error_box("Real-ESRGAN unavailable", e.what());
                ui.completed();
                return;
            }
        }
        const std::atomic<bool>* cancel = job.cancel.get();
        const double limit_mp = double(MAX_DECODE_PIXELS) / 1e6;
        char limit_text[32];
        std::snprintf(limit_text, sizeof limit_text, "%.0f MP", limit_mp);

        // Each photo's scale, lowered where the result would pass the decode limit.
        struct Planned {
            int scale = 0;   // 0: skipped
            int w = 0, h = 0;
            bool probed = false;
        };
        const int total = static_cast<int>(job.items.size());
        std::vector<Planned> plan(static_cast<size_t>(total));
        TileClock clock;
        for (int k = 0; k < total; ++k) {
            const std::string& input_path = job.items[size_t(k)].second;
            // A photo without its own entry in scales takes the job's common scale. Text other
            // than "4" or "2" becomes 0, which skips the photo if its size can be read.
            const std::string& wanted = size_t(k) < job.scales.size() ? job.scales[size_t(k)] : job.scale;
            const int requested = wanted == "4" ? 4 : wanted == "2" ? 2 : 0;
            Planned& p = plan[size_t(k)];
            p.scale = requested;
            try {
                probe_size(input_path, p.w, p.h);
                p.probed = true;
            } catch (const std::exception&) {
                continue;  // the engine reports the file's own failure
            }
            if (requested == 0) continue;
            const int fits = scale_within_limit(p.w, p.h, requested);
            const std::string name = base_name(input_path);
            if (fits == 0) {
                ui.summary_line("⚠ " + name + ": skipped — even 2× (" + size_text(2LL * p.w, 2LL * p.h) +
                                ") would pass the " + limit_text + " limit");
            } else if (fits < requested) {
                ui.summary_line("⚠ " + name + ": " + std::to_string(fits) + "× instead of " +
                                std::to_string(requested) + "× — " + std::to_string(requested) + "× (" +
                                size_text(1LL * requested * p.w, 1LL * requested * p.h) + ") would pass the " +
                                limit_text + " limit");
            }
            p.scale = fits;
            // Only photos that will run are counted, by the same tile grid as the inference: 1000
            // x 700 gives 5 x 4 = 20 tiles.
            if (fits > 0 && realesrgan) clock.total += 1LL * tile_count_x(p.w) * tile_count_y(p.h);
        }

        std::vector<std::string> in_use = job.paths_in_use;
        int n = 0;
        for (int k = 0; k < total; ++k) {
            const auto& [position, input_path] = job.items[size_t(k)];
            // Counted before the skip below, so the n shown is the photo's place in the whole list
            // and skipped photos leave gaps.
            ++n;
            const Planned& p = plan[size_t(k)];
            // Skipped photos had their warning, if any, during planning. An unprobed photo goes
            // on, so that the engine can report what is wrong with it.
            if (p.probed && p.scale == 0) continue;
            if (cancel && cancel->load()) {
                ui.summary_line("Cancelled before " + base_name(input_path));
                break;
            }
            const std::string stem = file_stem(input_path);
            const std::string name = base_name(input_path);
            const std::string scale = std::to_string(p.scale > 0 ? p.scale : 2);
            ui.progress(upscale_progress_text(n, total, name));
            std::string out_path;
            try {
                if (realesrgan) {
                    // The callback counts from the start of this photo, while the clock covers the
                    // whole run; adding the count from before keeps the estimate continuous across
                    // photos.
                    long long before = clock.done;
                    out_path = _upscale_image_realesrgan(
                        *session, input_path, stem, scale, job.upscale_dir,
                        [&, n = n, before](int done, int tiles) {
                            clock.done = before + done;
                            ui.progress(upscale_tile_progress_text(n, total, name, done, tiles, clock.remaining()));
                        },
                        in_use, cancel);
                    // Already a 300 dpi PNG of these pixels: a re-save would write the same file.
                } else if (job.engine == ENGINE_TOPAZ_PHOTO_AI || job.engine == ENGINE_TOPAZ_GIGAPIXEL) {
                    const auto& program = job.engine == ENGINE_TOPAZ_PHOTO_AI
                                              ? job.topaz_photo_ai_path
                                              : job.topaz_gigapixel_path;
                    // This throw is caught below like any other failure, so it is reported per
                    // photo and the loop moves on.
                    if (!program || program->empty())
                        throw UpscaleFailure(job.engine + " program not found");
                    out_path = upscale_with_topaz(job.engine, *program, input_path, stem, scale,
                                                  job.upscale_dir, in_use, cancel);
                    resave_upscaled(out_path);
                } else {
                    throw UpscaleFailure("Unknown upscale engine: '" + job.engine + "'");
                }
            } catch (const UpscaleCancelled&) {
                ui.summary_line("Cancelled during " + name + " (nothing written for it)");
                break;
            } catch (const TopazRunFailure& e) {
                ui.error_box("Upscale failed", name + ":\n" + e.what());
                ui.summary_line("✕ " + name + ": failed — " + e.what());
                continue;
            } catch (const std::exception& e) {
                ui.error_box("Upscale error", name + ":\n" + e.what());
                ui.summary_line("✕ " + name + ": failed — " + e.what());
                continue;
            }
            // Only a file the program can read back in full becomes the photo's source.
            try {
                const VerifiedPhoto photo = verify_and_thumbnail(out_path);
                // Reserved only after the check, so a later photo with the same stem gets a
                // numbered name instead of this one.
                in_use.push_back(out_path);
                ui.image_verified(position, out_path, photo);
            } catch (const std::exception& e) {
                std::error_code ec;
                // The error_code form does not throw on a failed delete, so the reason for the
                // rejection still reaches the user.
                std::filesystem::remove(std::filesystem::u8path(out_path), ec);
                const std::string why = std::string("the result cannot be read back: ") + e.what();
                ui.error_box("Upscale error", name + ":\n" + why);
                ui.summary_line("✕ " + name + ": failed — " + why);
            }
        }
    } catch (...) {
        // Whatever went wrong, the panel must get its button back.
    }
    ui.completed();
}

}  // namespace tessory
