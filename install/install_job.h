// The install job: one installation from the package to the launch, in
// phases (job_*.h), reported back to the window through the sink.
//
// Thread: runs from start to end on the worker thread (kMiscThreadId) and
// blocks it; it never touches a window. Ownership: the job works on its own
// copy of the InstallContext; the services and the sink must outlive it.
// Failure: no exception leaves the job; every outcome reaches the sink and
// the statistics endpoint as told below.
#pragma once

#include "install/install_report.h"
#include "install/job_services.h"
#include "product/install_context.h"

// Runs one installation, in phases; each hands its result to the next or
// ends the job. A failure ends it with "error", then ShowInstallFailed for
// the reason in brackets; nothing is registered, and the installed version
// stays as it was (an undo that cannot finish yet is the next run's
// recover).
//  recover   Earlier runs' staging folders for the install folder are
//            settled (commit.h: RecoverEarlierRuns), so it holds one
//            version [write failed: one that cannot be undone yet]. No
//            package path, so no private folder [write failed].
//  plan      With services.packageKey: the release manifest, then its
//            signature, fetched the way acquire's fallback fetches
//            [unreachable, proxy, write failed; beside a package file on
//            disk: unusable, manifest or signature missing], must verify
//            for services.productId, platform and utcNow (release_manifest.h)
//            [unusable, the check's rejection]. Then against
//            steps.installedVersion: current, the same version with every
//            recorded file whole (steps.installedFilesIntact): nothing is
//            fetched or changed; 97, launch, finish page, "succeed",
//            MarkInstallFinished (kAlreadyCurrent). Refused without
//            services.allowDowngrade: a newer version installed [newer
//            installed, naming it] or a release older than
//            services.releaseFloor [unusable, below floor]. Otherwise an
//            install, upgrade, repair or downgrade, registered with the
//            release's version. Without a key: an install, version unknown.
//  acquire   Changes only: with a manifest naming an entries file and a
//            record of installed files, the unchanged installed files and
//            the ranges of the changed items are staged (package_entries.h;
//            ShowChangesOnlyDownload, then the download's reports over the
//            bytes fetched), and verify and the extraction are skipped;
//            given up, the whole package follows. Fallback: a plain
//            attempt, good from 512 bytes, then each of services.resolvers,
//            good above 512; at least 512 at the end [unreachable,
//            unusable, write failed (which ends the attempts), proxy when
//            that was all any attempt met]. Stream: with a fetcher's
//            partialFile(), the items are extracted into the staging
//            folder while the package arrives (package_stream.h), then the
//            last items and the directory check (50, 94); what the stream
//            cannot follow, or no staging folder yet, is left to stage.
//            What a broken attempt received is the fetcher's to resume
//            (online_job.h: the partial file and its cache).
//  verify    With a manifest: the package file's size and SHA-512 (when
//            streamed, of exactly the bytes extracted) [unusable, wrong
//            package; the package is deleted and nothing of it committed].
//  stage     The package's items into a staging folder beside installDir
//            (staging_area.h; 50..94), then the package file goes [disk
//            full, with the room needed and free; unusable: no archive or
//            an item's data bad; write failed, naming an item not written
//            or staged at another size than declared]; the install folder
//            is not even made.
//  commit    The staged files replace the installed ones, the previous
//            version's files the package lacks go and the record of
//            installed files is replaced (commit.h). A failed step undoes
//            it all, the previous version there byte for byte [write
//            failed naming the path, disk full].
//  register  Uninstall entry, install record, 96, shortcuts, post-install
//  + launch  actions, 97, launch as the desktop user, finish page,
//            "succeed", MarkInstallFinished; then the previous version's
//            files and the staging folder go, and an earlier copy in
//            services.previousInstallDir (neither folder inside the other)
//            is removed by its record (steps.removeInstallation); what
//            stays is logged, the new installation stands either way.
// A quit (services.cancel) before the commit stops the transfer or the
// extraction, removes the package and the staging folder and sends no
// event (kCancelled). Once the commit has begun, the commit, registration,
// shortcuts and post-install actions finish and "succeed" is sent, so the
// product is whole and can be uninstalled; nothing is started or shown.
InstallOutcome RunInstallJob(InstallContext context, InstallReportSink& sink,
                             InstallJobServices& services);
