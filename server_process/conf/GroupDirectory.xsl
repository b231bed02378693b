<?xml version="1.0" encoding="UTF-8"?>
<!-- The Group Directory page. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="DirectoryPage.xsl"/>
  <xsl:variable name="pageTitle">Group Directory</xsl:variable>
</xsl:stylesheet>
