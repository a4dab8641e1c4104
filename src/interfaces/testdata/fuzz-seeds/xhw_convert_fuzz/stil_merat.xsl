<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:xhwk="http://www.xhandwerk.de/schema">
<xsl:output method="xml" encoding="UTF-8"/>
<xsl:template match="/xhwk:Pruefungsanmeldungen">
<Teilnahme jahr="{@jahr}" zeitraum="{@zeitraum}" zeitpunkt="{@zeitpunkt}" referenz="{@referenz}">
<xsl:for-each select="xhwk:Anmeldung"><Pruefling><Ausbildungsnummer><xsl:value-of select="xhwk:Ausbildungsnummer"/></Ausbildungsnummer><Nachname><xsl:value-of select="xhwk:Nachname"/></Nachname></Pruefling></xsl:for-each>
</Teilnahme>
</xsl:template>
</xsl:stylesheet>
