#!/usr/bin/python3
"""Reads a .docx with python-docx (an independent reader of our files) and
prints what the tests compare as JSON: paragraph texts of the body, table
cells and text boxes, bookmarks, page breaks, section margins, the default tab
stop, the editing restriction, styles, lists, images and links."""
import json
import sys

import docx
from docx.oxml.ns import qn

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"




def paragraph_text(p):
    # Text of a paragraph without the text of text boxes anchored in it.
    out = []
    for el in p.iter():
        anc = el.getparent()
        inside_box = False
        while anc is not None and anc is not p:
            if anc.tag == qn("w:txbxContent"):
                inside_box = True
                break
            anc = anc.getparent()
        if inside_box:
            continue
        if el.tag == qn("w:t"):
            out.append(el.text or "")
        elif el.tag == qn("w:tab"):
            out.append("\t")
        elif el.tag == qn("w:br"):
            out.append("<PAGE>" if el.get(qn("w:type")) == "page" else "<BR>")
    return "".join(out)


def main(path):
    d = docx.Document(path)
    body = d.element.body
    ns = {"w": W, "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
          "wp": "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
          "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}
    rep = {}
    rep["body"] = [paragraph_text(p._p) for p in d.paragraphs]
    # The style each body paragraph names itself ("" for none), parallel to "body".
    rep["paragraphStyles"] = [p._p.style or "" for p in d.paragraphs]
    rep["cells"] = [[[c.text for c in row.cells] for row in t.rows] for t in d.tables]
    rep["textboxes"] = ["\n".join(paragraph_text(p) for p in box.findall(qn("w:p")))
                        for box in body.iter(qn("w:txbxContent"))]
    starts = body.iter(qn("w:bookmarkStart"))
    rep["bookmarks"] = [b.get(qn("w:name")) for b in starts]
    rep["bookmarkIds"] = [b.get(qn("w:id")) for b in body.iter(qn("w:bookmarkStart"))]
    rep["pagebreaks"] = sum(1 for b in body.iter(qn("w:br")) if b.get(qn("w:type")) == "page")
    rep["margins"] = [{k: m.get(qn("w:" + k)) for k in ("top", "bottom", "left", "right")}
                      for s in body.iter(qn("w:sectPr")) for m in s.findall(qn("w:pgMar"))]
    settings = d.settings.element
    tab = settings.find(qn("w:defaultTabStop"))
    rep["defaultTabStop"] = tab.get(qn("w:val")) if tab is not None else None
    prot = settings.find(qn("w:documentProtection"))
    rep["protection"] = ({k.split("}")[1]: v for k, v in prot.attrib.items()} if prot is not None else None)
    styles = {}
    for s in d.styles.element.findall(qn("w:style")):
        color = s.find(qn("w:rPr") + "/" + qn("w:color"))
        styles[s.get(qn("w:styleId"))] = color.get(qn("w:val")) if color is not None else None
    rep["styles"] = styles
    rep["numIds"] = [n.get(qn("w:val")) for n in body.iter(qn("w:numId"))]
    try:
        num_el = d.part.numbering_part.element
        rep["nums"] = {n.get(qn("w:numId")): n.find(qn("w:abstractNumId")).get(qn("w:val"))
                       for n in num_el.findall(qn("w:num"))}
        rep["abstractNums"] = [a.get(qn("w:abstractNumId")) for a in num_el.findall(qn("w:abstractNum"))]
    except NotImplementedError:
        rep["nums"] = {}
        rep["abstractNums"] = []
    images = []
    for blip in body.iter("{%s}blip" % ns["a"]):
        rid = blip.get("{%s}embed" % ns["r"])
        part = d.part.related_parts[rid]
        images.append({"part": str(part.partname), "type": part.content_type, "bytes": len(part.blob)})
    rep["images"] = images
    links = []
    for h in body.iter(qn("w:hyperlink")):
        rid = h.get("{%s}id" % ns["r"])
        if rid:
            links.append(d.part.rels[rid].target_ref)
    rep["links"] = links
    rep["docPrIds"] = [e.get("id") for e in body.iter("{%s}docPr" % ns["wp"])]
    rep["vmlShapeIds"] = [e.get("id") for e in body.iter("{urn:schemas-microsoft-com:vml}shape")]
    rep["mainType"] = d.part.content_type
    def runs_with(tag):
        return [paragraph_text(r) for r in body.iter(qn("w:r")) if r.find(qn("w:rPr") + "/" + qn(tag)) is not None]
    rep["bold"] = runs_with("w:b")
    rep["italic"] = runs_with("w:i")
    fonts = set()
    for r in body.iter(qn("w:r")):
        f = r.find(qn("w:rPr") + "/" + qn("w:rFonts"))
        fonts.add(f.get(qn("w:ascii")) if f is not None else "")
    rep["runFonts"] = sorted(fonts)
    headers = []
    for s in body.iter(qn("w:sectPr")):
        for h in s.findall(qn("w:headerReference")):
            part = d.part.related_parts[h.get("{%s}id" % ns["r"])]
            images = [str(rel.target_part.partname) for rel in part.rels.values() if not rel.is_external]
            headers.append({"part": str(part.partname), "images": images})
    rep["headers"] = headers
    rep["partnames"] = sorted(str(p.partname) for p in d.part.package.iter_parts())
    print(json.dumps(rep, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
