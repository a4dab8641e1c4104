#!/usr/bin/python3
"""Reads a .docx as a zip file (an independent reader of our files) and prints
as JSON what in it points outside the package: external relationships, the
parts that name the foreign test host, field instructions, remote-template,
foreign-chunk and sub-document elements, relationship ids that name no
relationship, and the paragraph texts of the body and the headers."""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PR = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def rels_of(z, part):
    folder, _, name = part.rpartition("/")
    rels = (folder + "/" if folder else "") + "_rels/" + name + ".rels"
    if rels not in z.namelist():
        return rels, {}
    root = ET.fromstring(z.read(rels))
    return rels, {r.get("Id"): r for r in root.iter(PR + "Relationship")}


def paragraphs(root):
    out = []
    for p in root.iter(W + "p"):
        out.append("".join(t.text or "" for t in p.iter(W + "t")))
    return out


def main(path):
    z = zipfile.ZipFile(path)
    names = z.namelist()
    rep = {"parts": sorted(names), "foreignHost": [], "external": [], "dangling": [], "instructions": [],
           "elements": {}, "body": [], "headers": []}
    for n in names:
        data = z.read(n)
        if b"fremd.invalid" in data:
            rep["foreignHost"].append(n)
        if n.endswith(".rels"):
            for r in ET.fromstring(data).iter(PR + "Relationship"):
                if r.get("TargetMode") == "External":
                    rep["external"].append([n, r.get("Type").rsplit("/", 1)[-1], r.get("Target")])
    for n in names:
        if not n.endswith(".xml") or n == "[Content_Types].xml":
            continue
        root = ET.fromstring(z.read(n))
        _, rels = rels_of(z, n)
        for el in root.iter():
            for k, v in el.attrib.items():
                if k.startswith(R) and v not in rels:
                    rep["dangling"].append([n, el.tag.split("}")[-1], v])
            if el.tag == W + "fldSimple":
                rep["instructions"].append(" ".join(el.get(W + "instr").split()))
        text = ""
        for el in root.iter():
            if el.tag == W + "fldChar" and el.get(W + "fldCharType") == "begin":
                text = ""
            elif el.tag == W + "instrText":
                text += el.text or ""
            elif el.tag == W + "fldChar" and el.get(W + "fldCharType") == "separate" and text:
                rep["instructions"].append(" ".join(text.split()))
                text = ""
        for tag in ("attachedTemplate", "altChunk", "subDoc", "mailMerge"):
            rep["elements"][tag] = rep["elements"].get(tag, 0) + sum(1 for _ in root.iter(W + tag))
        if root.tag == W + "document":
            rep["body"] = paragraphs(root)
        elif root.tag == W + "hdr":
            rep["headers"].append(paragraphs(root))
    try:
        import docx
        docx.Document(path)
        rep["opens"] = True
    except Exception as e:  # noqa: BLE001 - any failure of the reader counts
        rep["opens"] = str(e)
    print(json.dumps(rep, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
