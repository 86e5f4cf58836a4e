#!/usr/bin/env python3
"""Writes the NuGet package: a zip in NuGet's layout (Open Packaging
Conventions: [Content_Types].xml, _rels/.rels, the core properties and the
nuspec at the root), written directly because Debian's `nuget pack` (2.8)
refuses the nuspec's <license> element.

    make-nupkg.py --nuspec TEMPLATE --version 3.97.15.2 --version-text 3.97.F.02 \
        --out DIR/Tolvex.3.97.15.2.nupkg PATH=FILE...

PATH is the file's place inside the package (lib/net462/Tolvex.Net.dll). The
zip is reproducible: fixed order, fixed time stamps (SOURCE_DATE_EPOCH if set).
"""
import argparse
import hashlib
import os
import sys
import time
import zipfile
from xml.sax.saxutils import escape

RELATIONSHIPS = "application/vnd.openxmlformats-package.relationships+xml"
CORE_PROPERTIES = "application/vnd.openxmlformats-package.core-properties+xml"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--nuspec", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--version-text", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("files", nargs="+", metavar="PATH=FILE")
    args = parser.parse_args()

    with open(args.nuspec, encoding="utf-8") as f:
        nuspec = f.read().replace("@VERSION@", args.version).replace("@VERSION_TEXT@", escape(args.version_text))
    entries = []
    for item in args.files:
        path, sep, source = item.partition("=")
        if not sep or not path or path.startswith("/") or ".." in path.split("/"):
            parser.error(f"not PATH=FILE: {item}")
        if not os.path.isfile(source):
            parser.error(f"no such file: {source}")
        entries.append((path, source))

    package_id = "Tolvex"
    # A fixed name for the core properties part, derived from the contents.
    digest = hashlib.sha256(nuspec.encode("utf-8"))
    for path, source in entries:
        digest.update(path.encode("utf-8"))
        with open(source, "rb") as f:
            digest.update(f.read())
    properties_path = f"package/services/metadata/core-properties/{digest.hexdigest()[:32]}.psmdcp"

    extensions = sorted({os.path.splitext(p)[1][1:] for p, _ in entries} | {"nuspec"})
    content_types = (
        '<?xml version="1.0" encoding="utf-8"?>\n'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        f'<Default Extension="rels" ContentType="{RELATIONSHIPS}" />'
        f'<Default Extension="psmdcp" ContentType="{CORE_PROPERTIES}" />'
        + "".join(f'<Default Extension="{escape(e)}" ContentType="application/octet" />' for e in extensions if e)
        + "</Types>"
    )
    rels = (
        '<?xml version="1.0" encoding="utf-8"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest"'
        f' Target="/{package_id}.nuspec" Id="R0" />'
        '<Relationship Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"'
        f' Target="/{properties_path}" Id="R1" />'
        "</Relationships>"
    )
    properties = (
        '<?xml version="1.0" encoding="utf-8"?>\n'
        '<coreProperties xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/"'
        ' xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'
        ' xmlns="http://schemas.openxmlformats.org/package/2006/metadata/core-properties">'
        f"<dc:creator>the Tolvex developers</dc:creator><dc:identifier>{package_id}</dc:identifier>"
        f"<version>{escape(args.version)}</version><keywords>tolvex daq io adc dac ethernet</keywords>"
        "<lastModifiedBy>make-nupkg.py</lastModifiedBy></coreProperties>"
    )

    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))  # 1980-01-01
    stamp = time.gmtime(max(epoch, 315532800))[:6]

    def add(archive: zipfile.ZipFile, name: str, data: bytes) -> None:
        info = zipfile.ZipInfo(name, date_time=stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        archive.writestr(info, data)

    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    partial = args.out + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        add(archive, "_rels/.rels", rels.encode("utf-8"))
        add(archive, f"{package_id}.nuspec", nuspec.encode("utf-8"))
        for path, source in sorted(entries):
            with open(source, "rb") as f:
                add(archive, path, f.read())
        add(archive, properties_path, properties.encode("utf-8"))
        add(archive, "[Content_Types].xml", content_types.encode("utf-8"))
    os.replace(partial, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
